// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the e-mail reports, apart from their sending: the report
// line, the body, the time stamp, the recipients, and the report that lists
// several thermometers.
#pragma once

#include "EmailControl.h"

#include <string>
#include <utility>
#include <vector>

namespace hidvarnok::email {

// The alarm band's rule with the page's limits, which are in the display
// unit like the temperatures a report takes.
bool Outside(double t, const EmailSettings& settings);
// A thermometer of a report against its own band when it has one, else
// against the page's; false without a temperature.
bool Outside(const EmailReading& reading, const EmailSettings& settings);
// ":Temp=21.50" (Seariate) or "Alarm:TEMP=21.50 " (Alarm).
std::string ReportText(double temperature, bool seariate);
std::string BodyText(const std::string& reportText, const std::string& timeStamp);
// The subject: the prefix, ": " and the report text without its leading ":"
// and trailing blanks ("HidVarnok: Temp=21.50", "HidVarnok: Alarm:TEMP=60.00").
std::string SubjectText(const std::string& prefix, const std::string& reportText);
// The body's last line: the unit of the values and the alarm band in it
// ("Unit C, alarm band 0.00 to 50.00 C").
std::string BandLine(const EmailSettings& settings, const std::string& unit);
// The same with the band a thermometer is compared with: its own
// ("Unit C, alarm band up to -15.00 C") or the page's.
std::string BandLine(const EmailReading& reading, const EmailSettings& settings, const std::string& unit);
// The plain-text part of an HTML body: its line breaks as lines, its
// entities as the characters.
std::string PlainText(const std::string& html);
// Local time "%Y-%m-%d %H:%M:%S".
std::string TimeStamp();
// The recipient field split at the separator, exactly as typed (no trimming;
// the client drops blanks and empty entries).
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
// The recipient field split at "," and at ";" alike, as SplitString does.
std::vector<std::string> SplitRecipients(const std::string& text);
// Names go into an HTML body.
std::string HtmlText(const std::string& text);
// The subject's end and the body's lines of a report of several
// thermometers; no lines: no alarm.
std::pair<std::string, std::string> FleetReportTexts(const std::vector<EmailReading>& readings,
                                                     const EmailSettings& settings);

}  // namespace hidvarnok::email
