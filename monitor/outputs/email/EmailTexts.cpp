// SPDX-License-Identifier: GPL-3.0-or-later
// See EmailTexts.h.
#include "EmailTexts.h"

#include "AlarmEvents.h"
#include "ReadingLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hidvarnok::email {

bool Outside(double t, const EmailSettings& settings)
{
    return OutsideBand(t, {settings.lower, settings.upper});
}

bool Outside(const EmailReading& reading, const EmailSettings& settings)
{
    if (!reading.temperature)
        return false;
    return reading.ownBand ? OutsideBand(*reading.temperature, {reading.lower, reading.upper})
                           : Outside(*reading.temperature, settings);
}

std::string ReportText(double temperature, bool seariate)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, seariate ? ":Temp=%0.2f" : "Alarm:TEMP=%0.2f ", temperature);
    return buf;
}

std::string BodyText(const std::string& reportText, const std::string& timeStamp)
{
    return "HIDVarnok " + reportText + " " + timeStamp;
}

std::string SubjectText(const std::string& prefix, const std::string& reportText)
{
    const std::size_t from = reportText.rfind(':', 0) == 0 ? 1 : 0;
    const std::size_t end = reportText.find_last_not_of(' ');
    const std::string text = end == std::string::npos || end < from ? std::string() : reportText.substr(from, end + 1 - from);
    return prefix.empty() ? text : prefix + ": " + text;
}

std::string BandLine(const EmailSettings& settings, const std::string& unit)
{
    return "Unit " + unit + ", alarm band " + hidvarnok::FormatFixed2(settings.lower) + " to "
        + hidvarnok::FormatFixed2(settings.upper) + " " + unit;
}

std::string BandLine(const EmailReading& reading, const EmailSettings& settings, const std::string& unit)
{
    if (!reading.ownBand)
        return BandLine(settings, unit);
    // The band's own words, from the display unit and back.
    const bool celsius = unit != "F";
    const auto inCelsius = [celsius](std::optional<double> limit) {
        return limit ? std::optional<double>(CelsiusOf(*limit, celsius)) : std::nullopt;
    };
    return "Unit " + unit + ", alarm band " + BandText({inCelsius(reading.lower), inCelsius(reading.upper)}, celsius);
}

std::string PlainText(const std::string& html)
{
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        const auto at = [&](const char* entity) { return html.compare(i, std::strlen(entity), entity) == 0; };
        const std::pair<const char*, const char*> replaced[] = {{"<br>", ""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
        const auto hit = std::find_if(std::begin(replaced), std::end(replaced), [&](const auto& r) { return at(r.first); });
        if (hit != std::end(replaced)) {
            out += hit->second;
            i += std::strlen(hit->first);
        } else {
            out += html[i++];
        }
    }
    return out;
}

std::string TimeStamp()
{
    return hidvarnok::TimeStampText(std::time(nullptr));
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    if (text == separator) {
        parts.push_back(text);
        return parts;
    }
    if (text.size() <= separator.size())
        return parts;
    std::string rest = text;
    if (rest.compare(rest.size() - separator.size(), separator.size(), separator) != 0)
        rest += separator;
    std::size_t start = 0;
    for (std::size_t at; (at = rest.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(rest.substr(start, at - start));
    return parts;
}

std::vector<std::string> SplitRecipients(const std::string& text)
{
    std::string commas = text;
    std::replace(commas.begin(), commas.end(), ';', ',');
    return SplitString(commas, ",");
}

std::string HtmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::pair<std::string, std::string> FleetReportTexts(const std::vector<EmailReading>& readings, const EmailSettings& settings)
{
    std::string subject = settings.periodic ? ":Temp" : "Alarm:";
    std::string lines;
    for (const EmailReading& r : readings) {
        const bool outside = Outside(r, settings);
        if (!settings.periodic && !outside)
            continue;
        if (!settings.periodic)
            subject += (subject.back() == ':' ? "" : ", ") + r.name;
        lines += "<br>\r\n" + HtmlText(r.name)
            + (r.temperature ? (settings.periodic ? ":Temp=" : ":TEMP=") + hidvarnok::FormatFixed2(*r.temperature) : ":lost");
    }
    return {subject, lines};
}

}  // namespace hidvarnok::email
