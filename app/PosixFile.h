// Small POSIX file helpers of the INI writer and the reading log.
#pragma once

#include <string>
#include <string_view>

namespace hidvarnok {

// "open /x/y.csv: Permission denied": the operation, what it was done on,
// and the system's text for err.
std::string SystemErrorText(std::string_view operation, std::string_view what, int err);

// Writes all of data, going on after short writes and interruptions; false
// with errno set when the system refuses the rest.
bool WriteAll(int fd, std::string_view data);

}  // namespace hidvarnok
