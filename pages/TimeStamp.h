// The time stamp text of the pages: local time as "%Y-%m-%d %H:%M:%S".
#pragma once

#include <ctime>
#include <functional>
#include <string>

std::string PageTimeStamp(std::time_t when);

// Where a page takes the current time from; tests put a fixed clock in.
using PageClock = std::function<std::time_t()>;
std::time_t SystemClock();
