// Small POSIX file helpers; see PosixFile.h.
#include "PosixFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace hidvarnok {

std::string SystemErrorText(std::string_view operation, std::string_view what, int err)
{
    std::string text(operation);
    text += ' ';
    text += what;
    text += ": ";
    text += std::strerror(err);
    return text;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace hidvarnok
