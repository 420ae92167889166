// SPDX-License-Identifier: GPL-3.0-or-later
// What a push alert says: the request for one alarm event in each format,
// as pure functions of the event and the machine's name.
#pragma once

#include "AlarmEvents.h"
#include "AlertSettings.h"
#include "HttpSender.h"

#include <string>
#include <utility>
#include <vector>

namespace hidvarnok {

using AlertRequest = HttpRequest;

// The event as one JSON object: event, thermometer, location, celsius,
// value and unit as displayed, lower and upper of the band as displayed,
// time (ISO 8601, local time with its UTC offset) and host.
std::string AlertJson(const AlarmEvent& event, const std::string& host);

// "HID_Varnok: Freezer A outside the alarm band".
std::string AlertTitle(const AlarmEvent& event);
// "Freezer A: -12.00 C, above the band -25.00 to -15.00 C", and on a second
// line where and when.
std::string AlertText(const AlarmEvent& event, const std::string& host);

// The request that carries the event in the format.
AlertRequest AlertMessage(const AlarmEvent& event, AlertFormat format, const std::string& host);

// A text fit for a header value: control characters (CR, LF among them)
// become blanks; a text with other than printable ASCII is sent as RFC 2047
// encoded words (UTF-8, Base64) of at most 75 characters each.
std::string HeaderValue(const std::string& text);

// A text for Slack's message format: &, < and > escaped, so a name's markup
// (<!channel>, <http://x|y>) stays text, and @here, @channel, @everyone and
// @all kept from becoming mentions.
std::string SlackText(const std::string& text);

}  // namespace hidvarnok
