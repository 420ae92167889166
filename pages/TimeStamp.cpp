// The time stamp text of the pages: see TimeStamp.h.
#include "pages/TimeStamp.h"

std::string PageTimeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::time_t SystemClock() { return std::time(nullptr); }
