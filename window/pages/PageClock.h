// SPDX-License-Identifier: GPL-3.0-or-later
// Where a page takes the current time from; tests put a fixed clock in.
#pragma once

#include <ctime>
#include <functional>

using PageClock = std::function<std::time_t()>;

inline std::time_t SystemClock() { return std::time(nullptr); }
