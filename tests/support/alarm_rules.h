// SPDX-License-Identifier: GPL-3.0-or-later
// The [Alarms] section of tests that check what an output says of an alarm,
// not when it comes: every crossing, loss and stale spell told at once, as
// with hold and hysteresis 0.
#pragma once

namespace hidvarnok::test {

inline constexpr char kImmediateAlarms[] = "[Alarms]\nHold=0\nHysteresis=0\nLostHold=0\nNoReadingHold=0\n";

}  // namespace hidvarnok::test
