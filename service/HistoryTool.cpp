// SPDX-License-Identifier: GPL-3.0-or-later
// hidvarnok-history: the history store's answers as CSV on standard output,
// for a lab's spreadsheet or a script, or as OpenMetrics text for
// `promtool tsdb create-blocks-from openmetrics`. Times in are seconds since
// the epoch or local "YYYY-MM-DD[ HH:MM[:SS]]"; out, ISO 8601 in UTC.
#include "HistoryStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace hidvarnok::history;

// Goes to standard output for --help, and to standard error after an unknown option or a time that
// cannot be parsed. The defaults it quotes (the file, 24 hours, 1000 points) are written out again
// in main, so a change to one needs the same change here.
const char* const kUsage =
    "usage: hidvarnok-history [--file DB] [--thermometer NAME] [--from TIME] [--to TIME]\n"
    "                         [--points N] [--days | --excursions | --openmetrics]\n"
    "  DB: default /var/lib/hid-varnok/history.sqlite (the service's)\n"
    "  TIME: seconds since the epoch, or local YYYY-MM-DD[ HH:MM[:SS]]; default the last 24 hours\n"
    "  --points N: at most N points a thermometer (default 1000; with --openmetrics every\n"
    "              stored point), from the tier that fits\n"
    "  --openmetrics: OpenMetrics text for promtool tsdb create-blocks-from openmetrics\n";

// Tries the text as a whole number first and as a local date only when something follows the
// digits. "2024-03-05" stops the number at the first '-', so it goes on to the date, while a bare
// "2024" is taken as 2024 seconds after the epoch, not as a year. Nullopt means that neither form
// fits.
std::optional<std::int64_t> ParseTime(const std::string& text)
{
    char* end = nullptr;
    const long long seconds = std::strtoll(text.c_str(), &end, 10);
    // An empty text also leaves `end` on the terminator, so it has to be ruled out here or it
    // would pass as time 0.
    if (end && *end == '\0' && !text.empty())
        return seconds;
    // Zeroed first, because a date without a time fills only three fields and the rest must then
    // mean midnight.
    std::tm local{};
    int filled = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                             &local.tm_hour, &local.tm_min, &local.tm_sec);
    // Three fields are a date, five add hours and minutes, six the seconds. Four would be an hour
    // without minutes, which is refused.
    if (filled != 3 && filled != 5 && filled != 6)
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0: 2024-03-05 becomes year 124, month 2,
    // day 5.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // A negative value lets mktime work out whether summer time held on that date; 0 would shift
    // summer dates by the hour in zones that have it.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::string Utc(std::int64_t t)
{
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&time, &utc);
    // The text takes 20 characters and its terminator, as in "1970-01-02T00:00:00Z" for 86400.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A field as CSV quotes it when it must.
std::string Field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled, so that a reader does not take it for the end: Lab "A",
    // left becomes "Lab ""A"", left".
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A label value as the exposition formats escape it.
std::string Label(const std::string& value)
{
    // Built in one pass over the original, so a backslash added here is not escaped a second time.
    // The quotes around the value are the caller's to add.
    std::string escaped;
    for (char c : value)
        escaped += c == '\\' ? std::string("\\\\") : c == '"' ? std::string("\\\"") : c == '\n' ? std::string("\\n")
                                                                                                : std::string(1, c);
    return escaped;
}

// Every thermometer's points as OpenMetrics gauges, each family's samples
// together as the format wants: the readings, or each summary's mean, under
// the name the live metrics use; where the points are summaries, their
// lowest and highest beside it. Timestamps in seconds, a summary's at the
// start of its span.
void PrintOpenMetrics(CHistoryStore& store, const std::string& name, std::int64_t from, std::int64_t to, int points)
{
    // Each family names the member of Point it prints, so one loop serves all three; another
    // family needs only another row.
    const struct {
        const char* family;
        const char* help;
        double Point::*value;
    } families[] = {
        {"hidvarnok_temperature_celsius", "Temperature with the calibration applied, in degrees Celsius "
                                          "(a summary's mean).", &Point::mean},
        {"hidvarnok_temperature_min_celsius", "The lowest temperature of a summarised span, in degrees Celsius.",
         &Point::min},
        {"hidvarnok_temperature_max_celsius", "The highest temperature of a summarised span, in degrees Celsius.",
         &Point::max},
    };
    // The names are collected first, with one point asked for each since the points are not used.
    // The loops below can then query one thermometer at a time instead of holding the points of
    // all at once, at the price of a query per name for each family.
    std::vector<std::string> names;
    for (const Series& series : store.Query(name, from, to, 1))
        names.push_back(series.name);
    for (const auto& family : families) {
        bool typed = false;
        for (const std::string& each : names)
            for (const Series& series : store.Query(each, from, to, points)) {
                // A series of the raw tier can hold summaries too: a point with a count above 1
                // stands for several readings.
                const bool summaries = series.tier != Tier::Raw
                    || std::any_of(series.points.begin(), series.points.end(), [](const Point& p) { return p.count > 1; });
                if (family.value != &Point::mean && !summaries)
                    continue;
                // The header waits for the first series that is printed, so it appears once per
                // family however many thermometers follow, and a family with no series leaves no
                // header behind.
                if (!typed)
                    std::printf("# HELP %s %s\n# TYPE %s gauge\n# UNIT %s celsius\n", family.family, family.help,
                                family.family, family.family);
                typed = true;
                const std::string labels = "{thermometer=\"" + Label(series.name) + "\",location=\""
                    + Label(series.location) + "\"}";
                for (const Point& point : series.points)
                    std::printf("%s%s %.4f %lld\n", family.family, labels.c_str(), point.*family.value,
                                static_cast<long long>(point.when));
            }
    }
    // OpenMetrics requires this last line, even when there are no samples; a parser takes text
    // without it as cut short.
    std::printf("# EOF\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string file = "/var/lib/hid-varnok/history.sqlite";
    std::string name;
    std::int64_t to = std::time(nullptr);
    // Both ends start from the same moment, and --from and --to each replace just their own.
    std::int64_t from = to - 86400;
    // 0 stands for "not given", because the default depends on the output: 1000 points for CSV, no
    // practical limit for OpenMetrics. What the user types must be 1 or more, so it cannot be
    // mistaken for this.
    int points = 0;  // not given
    enum class What { Points, Days, Excursions, OpenMetrics } what = What::Points;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but stands last matches none of the branches that test
        // this, and ends in the final else with the usage.
        const bool hasValue = i + 1 < argc;
        if (option == "--days") {
            // The kinds of output exclude each other; when several are given, the last one wins.
            what = What::Days;
        } else if (option == "--excursions") {
            what = What::Excursions;
        } else if (option == "--openmetrics") {
            what = What::OpenMetrics;
        } else if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (hasValue && option == "--file") {
            file = argv[++i];
        } else if (hasValue && option == "--thermometer") {
            name = argv[++i];
        } else if (hasValue && (option == "--from" || option == "--to")) {
            // The increment steps over the value, so argv[i] in the message below is the text that
            // was refused.
            const std::optional<std::int64_t> time = ParseTime(argv[++i]);
            if (!time) {
                std::fprintf(stderr, "hidvarnok-history: %s %s is no time\n%s", option.c_str(), argv[i], kUsage);
                return 2;
            }
            (option == "--from" ? from : to) = *time;
        } else if (hasValue && option == "--points") {
            points = std::atoi(argv[++i]);
            // atoi gives 0 for text that does not start with a number, so such text is refused
            // here as well.
            if (points < 1) {
                std::fprintf(stderr, "hidvarnok-history: --points needs a number of 1 or more\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "hidvarnok-history: %s?\n%s", option.c_str(), kUsage);
            return 2;
        }
    }
    // Checked before the store is opened, so that a missing or unreadable file is reported with
    // the system's own reason. Failures with the file exit with 1, mistakes on the command line
    // with 2.
    if (::access(file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "hidvarnok-history: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    CHistoryStore::Opened opened = CHistoryStore::OpenForReading(file);
    if (!opened.store) {
        std::fprintf(stderr, "hidvarnok-history: %s: %s\n", file.c_str(), opened.error.c_str());
        return 1;
    }
    // The store still belongs to `opened`, which has to stay in scope until the output is done.
    CHistoryStore& store = *opened.store;
    switch (what) {
    case What::OpenMetrics:
        PrintOpenMetrics(store, name, from, to, points ? points : INT_MAX);
        break;
    case What::Points:
        std::printf("thermometer,location,tier,time,count,min,mean,max\n");
        for (const Series& series : store.Query(name, from, to, points ? points : 1000))
            for (const Point& point : series.points)
                std::printf("%s,%s,%s,%s,%lld,%.4f,%.4f,%.4f\n", Field(series.name).c_str(), Field(series.location).c_str(),
                            TierName(series.tier), Utc(point.when).c_str(), static_cast<long long>(point.count), point.min,
                            point.mean, point.max);
        break;
    // One row per thermometer and day; --points has no effect here or on the excursions.
    case What::Days:
        std::printf("thermometer,location,date,readings,min,mean,max,minutes_outside,excursions\n");
        for (const DaySummary& day : store.Days(name, from, to))
            std::printf("%s,%s,%s,%lld,%.4f,%.4f,%.4f,%d,%d\n", Field(day.name).c_str(), Field(day.location).c_str(),
                        day.date.c_str(), static_cast<long long>(day.count), day.min, day.mean, day.max, day.minutesOutside,
                        day.excursions);
        break;
    case What::Excursions:
        std::printf("thermometer,location,since,until,minutes,side,peak,acknowledged_by\n");
        for (const Excursion& excursion : store.Excursions(name, from, to)) {
            // An excursion without a recorded peak leaves the column empty, rather than showing a
            // temperature nobody measured.
            const std::string peak = excursion.peakCelsius ? std::to_string(*excursion.peakCelsius) : std::string();
            // An `until` of 0 marks an excursion that still lasts: its end stays empty and its
            // minutes run up to now. Minutes are cut, not rounded: from 1000 to 2590 is 1590
            // seconds, given as 26.
            std::printf("%s,%s,%s,%s,%lld,%s,%s,%s\n", Field(excursion.name).c_str(), Field(excursion.location).c_str(),
                        Utc(excursion.since).c_str(), excursion.until ? Utc(excursion.until).c_str() : "",
                        static_cast<long long>(((excursion.until ? excursion.until : std::time(nullptr)) - excursion.since) / 60),
                        excursion.above ? "above" : "below", peak.c_str(), Field(excursion.acknowledgedBy).c_str());
        }
        break;
    }
    return 0;
}
