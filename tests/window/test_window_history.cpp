// SPDX-License-Identifier: GPL-3.0-or-later
// The window over a real history store filled by the store's own code, on
// one thermometer (the window following the chosen one) and on three
// (following every thermometer): after a restart the curve starts with
// yesterday's readings; the History page's days and excursions are the
// store's, its CSV files hold the same rows, and the PDF report of a week
// has a page per thermometer that pdftoppm renders and pdftotext reads; a
// longer time window, or a range from one time to another, reaches back into
// the store.
#include "window_fixture.h"

#include "CurvePage.h"
#include "HistoryPage.h"
#include "HistoryReport.h"
#include "HistoryStore.h"
#include "TChart.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QTableWidget>

#include <cstdlib>
#include <ctime>

using namespace hidvarnok;
using namespace hidvarnok::test;
using hidvarnok::history::CHistoryStore;

namespace {

// The test parameter is the number of simulated thermometers. Each test calls Restart first, which
// runs the window once, fills the store and opens the window a second time. The names and day
// starts it leaves in the fields are what the expected values are worked out from, and they are
// empty or zero before that call.
class WindowHistory : public WindowTest, public ::testing::WithParamInterface<int>
{
protected:
    int Count() const { return GetParam(); }
    std::filesystem::path StoreFile() const { return dir / "history.sqlite"; }

    // Following every thermometer when there are several, unless told otherwise.
    virtual bool FollowsAll() const { return Count() > 1; }

    // Restart calls this twice with the same configuration, so the second window opens the same
    // history file as the first. ReadAll follows FollowsAll(), which a derived fixture can
    // override.
    void OpenWindow()
    {
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nCurveInner=1\nReadAll=" + std::string(FollowsAll() ? "1" : "0")
                    + "\nSaveFileDirectroy=" + (dir / "logs").string() + "\nHistoryFile=" + StoreFile().string() + "\n");
        Open();
    }

    // A first run finds the thermometers' names; then the store is given a
    // reading an hour at 15 degrees the day 10 days back, and yesterday a
    // reading a minute at 5 + i degrees (i: the thermometer) with one
    // excursion above the band at noon; the window starts again.
    void Restart()
    {
        std::vector<double> steady;
        for (int i = 0; i < Count(); ++i)
            steady.push_back(20.0);
        // The simulated thermometers stand still at 20 degrees. No stored reading has that value
        // (they are 5 + i, 15 or 40), so a point at 20.0 can only come from a running window.
        Simulator().Reset(Count());
        for (int i = 0; i < Count(); ++i)
            Simulator().Change(i, [](SimulatedThermometer& t) {
                t.drift = false;
                t.temperatureCode = Code(20.0);
            });
        OpenWindow();
        for (const auto& t : Acq().Thermometers())
            names.push_back(t->Name().toStdString());
        // Following the chosen one, one thermometer goes by the slot's name.
        for (int slot = static_cast<int>(names.size()); slot < Count(); ++slot)
            names.push_back(SlotName(slot).toStdString());
        // A fatal assertion in here leaves only Restart, not the test that called it. The tests
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, and would otherwise go on with a
        // window or day starts that are not there.
        ASSERT_EQ(static_cast<int>(names.size()), Count());
        // The first window is destroyed before the test opens the store itself and writes to the
        // same file.
        window.reset();

        today = history::LocalDayStart(std::time(nullptr));
        // One second before today's midnight lies in yesterday, however many hours yesterday had.
        yesterday = history::LocalDayStart(today - 1);
        // Ten times 86400 seconds is not always ten calendar days. With a clock change of an hour
        // in between, the result can be 23:00 of the day before the wanted one, and LocalDayStart
        // would then give a day too early. Two hours more make that 01:00 of the right day, and in
        // the other direction 03:00, which is still the right day.
        earlier = history::LocalDayStart(today - 10 * 86400 + 7200);
        CHistoryStore::Opened opened = CHistoryStore::Open(StoreFile().string());
        ASSERT_TRUE(opened.store) << opened.error;
        // An hour a commit, as the history output makes them (it commits every 20 s).
        const std::int64_t since = yesterday + 12 * 3600;
        // The loop runs over all hours from the early day up to today's midnight, and the days in
        // between are skipped. They stay empty, so a test can tell the two filled days apart.
        for (std::int64_t hour = earlier; hour < today; hour += 3600) {
            const bool before = hour < earlier + 86400;
            if (!before && hour < yesterday)
                continue;
            std::vector<history::StoreReading> readings;
            std::vector<history::ExcursionChange> changes;
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The step decides how many readings the hour gets: one on the early day, 60
                // yesterday.
                for (std::int64_t t = hour; t < hour + 3600; t += before ? 3600 : 60) {
                    // The end is excluded, so the readings at 40 degrees are the ten from 12:00 to
                    // 12:09. The one at 12:10 is back at 5 + i, the moment at which the excursion
                    // is said to end.
                    const bool outside = t >= since && t < since + 600;
                    const int celsius = before ? 15 : outside ? 40 : 5 + static_cast<int>(i);
                    // The store takes sixteenths of a degree as whole numbers: 5 degrees is 80, 40
                    // degrees is 640.
                    readings.push_back({names[i], {}, {t, static_cast<std::int32_t>(celsius * 16)}});
                }
                // All three changes carry the same name and the same start, and the tests then
                // expect one excursion per thermometer. It ends after 600 seconds with 40.0 as its
                // extreme and is acknowledged 900 seconds after its start. The name with a letter
                // outside ASCII shows whether the text survives the store, the table, the CSV file
                // and the PDF.
                if (hour == since) {
                    changes.push_back({history::ExcursionChange::Kind::Began, names[i], {}, since, since, true, {}, {}});
                    changes.push_back(
                        {history::ExcursionChange::Kind::Ended, names[i], {}, since, since + 600, false, 40.0, {}});
                    changes.push_back({history::ExcursionChange::Kind::Acknowledged, names[i], {}, since, since + 900,
                                       false, {}, "Zoë"});
                }
            }
            std::string error;
            ASSERT_TRUE(opened.store->Write(readings, changes, hour + 3600, error)) << error;
        }
        std::string error;
        ASSERT_TRUE(opened.store->Maintain(std::time(nullptr), error, true)) << error;
        // The writing store is closed before the window opens the file again.
        opened.store.reset();

        OpenWindow();
        // The stored curve arrives some time after the window has opened. Only when it is there
        // are two readings taken, so that each curve ends with readings of this run.
        ASSERT_TRUE(WaitFor([this] { return !window->StoredCurvePending(); }));
        Tick(kReadingTimer, 2);
    }

    CHistoryPage* Page() { return window->HistoryPage(); }

    // The page's answer for the period from..to (dates), all thermometers.
    void ShowPeriod(QDate from, QDate to)
    {
        Page()->SetPeriod({}, from, to);
        Page()->Show();
        ASSERT_TRUE(WaitFor([this] { return !Page()->Busy(); }));
    }

    QDate Yesterday() const { return QDateTime::fromSecsSinceEpoch(yesterday).date(); }
    QDate Today() const { return QDateTime::fromSecsSinceEpoch(today).date(); }

    // Opens the store anew for each call, and the caller owns the result. EXPECT is used because a
    // function that returns a value cannot hold a fatal assertion; after a failed open the pointer
    // is null.
    std::unique_ptr<CHistoryStore> Reader()
    {
        CHistoryStore::Opened opened = CHistoryStore::OpenForReading(StoreFile().string());
        EXPECT_TRUE(opened.store) << opened.error;
        return std::move(opened.store);
    }

    // Splits a file into its rows without the line ends. As each row must end with CR LF, the
    // split leaves an empty string at the end: "a\r\nb\r\n" gives "a", "b" and "". That last one
    // is checked and dropped, so the count of lines is the count of rows, header included.
    static QStringList Lines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.last(), QString()) << "CR LF after the last row";
        lines.removeLast();
        return lines;
    }

    // Runs a program of poppler-utils; its standard output.
    static QString Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Waits up to a minute. A program that is not installed fails here too, so the tests that
        // call this need poppler-utils.
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // In the order of the simulated thermometers: names[i] is the one whose stored readings of
    // yesterday are at 5 + i degrees.
    std::vector<std::string> names;
    // This and the next two are local midnights in seconds since the epoch.
    std::int64_t today = 0;
    std::int64_t yesterday = 0;
    std::int64_t earlier = 0;
};

// Following every thermometer, the series of each; following the chosen one, its series.
static int SeriesOfThermometer(CHidVarnokDlg& window, int i)
{
    // The curve page finds a series by a key. Following every thermometer, the key is the
    // thermometer's Id; following the chosen one it is the slot, here 0, and i plays no part.
    return window.CurvePage()->SeriesOf(window.Acquisition().FollowsAll()
                                            ? window.Acquisition().Thermometers()[static_cast<std::size_t>(i)]->Id()
                                            : 0);
}

// Counts the points with from <= time < to. The end is excluded, so a point at midnight belongs to
// the day that begins then and two neighbouring days never count it twice.
static std::size_t PointsIn(const chart::CSeriesData& points, std::int64_t from, std::int64_t to)
{
    std::size_t in = 0;
    for (std::size_t i = 0; i < points.Size(); ++i)
        in += points.Time(i) >= static_cast<double>(from) && points.Time(i) < static_cast<double>(to);
    return in;
}

TEST_P(WindowHistory, TheCurveStartsWithYesterdayAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    CTChart* chart = window->CurvePage()->Chart();
    for (int key = 0; key < Count(); ++key) {
        const int series = SeriesOfThermometer(*window, key);
        ASSERT_GE(series, 0);
        const chart::CSeriesData& points = chart->Points(series);
        // Restart wrote 60 readings an hour, so 24 hours give 1440 points; a smaller number would
        // mean that the curve was thinned or cut off.
        EXPECT_EQ(PointsIn(points, yesterday, today), 24u * 60u) << "a point for each minute of yesterday";
        // The early day is in the store too, but the curve must not reach back to it before a
        // longer window is chosen.
        EXPECT_EQ(points.Time(0), static_cast<double>(yesterday));
        EXPECT_EQ(points.Y(points.Size() - 1), 20.0) << "the readings of today after the history";
        EXPECT_GT(points.Time(points.Size() - 1), static_cast<double>(today));
        EXPECT_LT(points.X(0), points.X(points.Size() - 1));
    }
}

TEST_P(WindowHistory, ALongerTimeWindowReachesBackIntoTheStore)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    CTChart* chart = window->CurvePage()->Chart();
    // First the counterpart: without the longer window, nothing of the early day is on the curve.
    // Otherwise the checks below would prove nothing.
    for (int i = 0; i < Count(); ++i)
        EXPECT_EQ(PointsIn(chart->Points(SeriesOfThermometer(*window, i)), earlier, yesterday), 0u);
    window->CurvePage()->WindowBox()->setCurrentIndex(4);  // the last 30 days
    ASSERT_TRUE(WaitFor([this] { return !window->StoredCurvePending(); }));
    for (int i = 0; i < Count(); ++i) {
        const chart::CSeriesData& points = chart->Points(SeriesOfThermometer(*window, i));
        EXPECT_GT(PointsIn(points, earlier, earlier + 86400), 0u) << "the day 10 days back";
        EXPECT_GT(PointsIn(points, yesterday, today), 0u);
        // Stored points lie at x up to 0 and those of this run after it, so UpperBound(0.0) is the
        // number of stored points. The next check uses the same border: there must be points
        // beyond it, or loading the longer history has thrown away the readings of this run.
        EXPECT_LE(points.UpperBound(0.0), 2u * CHidVarnokDlg::kStoredCurvePoints) << "summaries, not every reading";
        ASSERT_GT(points.Size(), points.UpperBound(0.0)) << "this run's readings stay";
        EXPECT_EQ(points.Y(points.Size() - 1), 20.0);
        EXPECT_GT(points.Time(points.Size() - 1), static_cast<double>(today));
    }
}

TEST_P(WindowHistory, AFromToRangeShowsThatPartOfTheStore)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    // The range includes its last second, 86399 seconds after midnight, so it stops just short of
    // the next day.
    window->CurvePage()->ShowTimeRange(earlier, earlier + 86399);
    ASSERT_TRUE(WaitFor([this] { return !window->StoredCurvePending(); }));
    CTChart* chart = window->CurvePage()->Chart();
    chart->Flush();
    const CTChart::Ranges view = chart->ViewRanges();
    for (int i = 0; i < Count(); ++i) {
        const chart::CSeriesData& points = chart->Points(SeriesOfThermometer(*window, i));
        std::size_t shown = 0;
        // LowerBound and UpperBound turn the visible x range into indices, so only points in view
        // are checked; the series may hold others outside it. The early day was stored at 15
        // degrees throughout.
        for (std::size_t p = points.LowerBound(view.x0); p < points.UpperBound(view.x1); ++p, ++shown) {
            EXPECT_GE(points.Time(p), static_cast<double>(earlier));
            EXPECT_LT(points.Time(p), static_cast<double>(earlier + 86400));
            EXPECT_EQ(points.Y(p), 15.0);
        }
        // Without this count the test would pass on an empty view, since the loop above would then
        // check nothing.
        EXPECT_GT(shown, 0u) << "the day 10 days back";
    }
    // The vertical range has to take in 15 degrees as well, or the points would be in the time
    // range but off the picture.
    EXPECT_LE(view.y0, 15.0);
    EXPECT_GE(view.y1, 15.0);
}

TEST_P(WindowHistory, ThePageShowsTheStoresDaysAndExcursions)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    ShowPeriod(Yesterday(), Yesterday());
    // The store is asked for the very bounds the page used, so both answer for the same period.
    const HistoryPeriod period = Page()->Period();
    const std::vector<history::DaySummary> days = Reader()->Days({}, period.from, period.to);
    const std::vector<history::Excursion> excursions = Reader()->Excursions({}, period.from, period.to);
    ASSERT_EQ(static_cast<int>(days.size()), Count());
    ASSERT_EQ(static_cast<int>(excursions.size()), Count());
    QTableWidget* table = Page()->DaysTable();
    ASSERT_EQ(table->rowCount(), Count());
    for (int row = 0; row < Count(); ++row) {
        // Row and thermometer go together: row 0 is expected at a lowest of 5.00, row 2 at 7.00.
        // The mean is not worked out here but compared with the store's own.
        const history::DaySummary& day = days[static_cast<std::size_t>(row)];
        EXPECT_EQ(table->item(row, 0)->text().toStdString(), day.name);
        EXPECT_EQ(table->item(row, 1)->text(), Yesterday().toString(Qt::ISODate));
        EXPECT_EQ(table->item(row, 2)->text(), QString::number(5 + row, 'f', 2)) << "the lowest";
        EXPECT_EQ(table->item(row, 3)->text(), QString::number(day.mean, 'f', 2));
        EXPECT_EQ(table->item(row, 4)->text(), QStringLiteral("40.00")) << "the highest";
        // Ten readings a minute apart were at 40 degrees, which makes 10 minutes.
        EXPECT_EQ(table->item(row, 5)->text(), QStringLiteral("10")) << "minutes outside";
        EXPECT_EQ(table->item(row, 6)->text(), QStringLiteral("1"));
    }
    QTableWidget* list = Page()->ExcursionsTable();
    ASSERT_EQ(list->rowCount(), Count());
    for (int row = 0; row < Count(); ++row) {
        // The duration is end minus start, 600 seconds, shown as 0:10:00. The acknowledgement adds
        // only the name in the last column; its time, 900 seconds after the start, does not
        // lengthen the excursion.
        const QStringList expected{QString::fromStdString(names[static_cast<std::size_t>(row)]),
                                   CHistoryReport::TimeText(yesterday + 12 * 3600),
                                   CHistoryReport::TimeText(yesterday + 12 * 3600 + 600),
                                   QStringLiteral("0:10:00"), CHistoryReport::SideText(true), QStringLiteral("40.00"),
                                   QStringLiteral("Zoë")};
        for (int column = 0; column < expected.size(); ++column)
            EXPECT_EQ(list->item(row, column)->text(), expected[column]) << "row " << row << ", column " << column;
    }
}

TEST_P(WindowHistory, TheCsvFilesHoldTheTablesRows)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    ShowPeriod(Yesterday(), Yesterday());
    // Pairs each export method with the table whose rows its file must repeat, so one loop checks
    // both.
    struct File {
        void (CHistoryPage::*write)(const QString&);
        QTableWidget* table;
        const char* name;
    };
    for (const File& file : {File{&CHistoryPage::ExportDaysTo, Page()->DaysTable(), "days.csv"},
                             File{&CHistoryPage::ExportExcursionsTo, Page()->ExcursionsTable(), "excursions.csv"}}) {
        const QString path = QString::fromStdString((dir / file.name).string());
        (Page()->*file.write)(path);
        // The export goes on after the call returns, so the file is read only when the page is no
        // longer busy.
        ASSERT_TRUE(WaitFor([this] { return !Page()->Busy(); }));
        EXPECT_EQ(Page()->StatusText(), QStringLiteral("Saved %1.").arg(path));
        const QStringList lines = Lines(path);
        ASSERT_EQ(lines.size(), 1 + Count()) << file.name << ": a header and a row per thermometer";
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Thermometer,"))) << lines[0].toStdString();
        for (int row = 0; row < Count(); ++row) {
            QStringList cells;
            for (int column = 0; column < file.table->columnCount(); ++column)
                cells << file.table->item(row, column)->text();
            // The cells are joined with bare commas. This works as long as no cell holds a comma
            // or a quotation mark, which a CSV file would have to quote; a new name or text in
            // Restart must keep to that.
            EXPECT_EQ(lines[row + 1], cells.join(QLatin1Char(','))) << file.name;
        }
    }
}

TEST_P(WindowHistory, TheReportOfAWeekHasAPageForEachThermometer)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    // Both dates count, so six days back to today is a week of seven days. It takes in yesterday
    // but not the day 10 days back. The page is not shown first: the report needs only the period.
    Page()->SetPeriod({}, Today().addDays(-6), Today());
    const QString pdf = QString::fromStdString((dir / "week.pdf").string());
    Page()->ExportReportTo(pdf);
    ASSERT_TRUE(WaitFor([this] { return !Page()->Busy(); }));
    ASSERT_EQ(Page()->StatusText(), QStringLiteral("Saved %1.").arg(pdf));

    const QString prefix = QString::fromStdString((dir / "page").string());
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf, prefix});
    // pdftoppm adds the page number to the prefix itself, so the pictures are found by pattern and
    // not by an exact name.
    const QStringList pictures = QDir(QString::fromStdString(dir.Path().string())).entryList({QStringLiteral("page*.png")});
    EXPECT_EQ(static_cast<int>(pictures.size()), Count()) << "a page a thermometer";
    for (int page = 1; page <= Count(); ++page) {
        // With -f and -l on the same number only that page is read, and "-" sends its text to the
        // standard output. Page n must belong to names[n - 1], so the order of the pages is
        // checked as well.
        const QString text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                               QString::number(page), pdf, QStringLiteral("-")});
        const std::string& name = names[static_cast<std::size_t>(page - 1)];
        EXPECT_TRUE(text.contains(QString::fromStdString(name))) << "page " << page << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(Yesterday().toString(Qt::ISODate))) << "yesterday's row";
        EXPECT_TRUE(text.contains(QStringLiteral("Zoë"))) << "the excursion";
    }
    // Each page draws its thermometer's curve: a red line.
    for (const QString& picture : pictures) {
        const QImage page(QString::fromStdString((dir.Path() / picture.toStdString()).string()));
        ASSERT_FALSE(page.isNull());
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // The limits leave room for the paler edge pixels of a smoothed line, while white,
                // grey and black do not pass. The sum must exceed 20 pixels, so a few stray ones
                // are not taken for a curve.
                red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        EXPECT_GT(red, 20) << picture.toStdString();
    }
}

// Following the chosen one of two: its stored history goes where the curve
// begins; the other one chosen goes on in a curve of its own from where the
// first one stopped, and the first one's history stays.
class WindowHistoryChosen : public WindowHistory
{
protected:
    // With two thermometers the base class would follow both. OpenWindow asks this when it writes
    // the configuration.
    bool FollowsAll() const override { return false; }
};

TEST_P(WindowHistoryChosen, AnotherThermometerChosenGoesOnWhereTheFirstStopped)
{
    ASSERT_NO_FATAL_FAILURE(Restart());
    CTChart* chart = window->CurvePage()->Chart();
    const int first = window->CurvePage()->SeriesOf(0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(PointsIn(chart->Points(first), yesterday, today), 24u * 60u);
    // Following the chosen one, the series key is the slot, so the choice of slot 1 starts a
    // second series beside the one of slot 0.
    Acq().SelectDevice(1);
    Settle();
    Tick(kReadingTimer, 2);
    const int then = window->CurvePage()->SeriesOf(1);
    ASSERT_GE(then, 0);
    const chart::CSeriesData& firstPoints = chart->Points(first);
    const chart::CSeriesData& thenPoints = chart->Points(then);
    ASSERT_GE(thenPoints.Size(), 1u);
    // The second curve may not begin before the first one's end, and the next check shows that it
    // brings none of its own stored history along, although yesterday is in the store for it too.
    EXPECT_GE(thenPoints.X(0), firstPoints.X(firstPoints.Size() - 1));
    EXPECT_EQ(PointsIn(thenPoints, yesterday, today), 0u);
    EXPECT_EQ(PointsIn(firstPoints, yesterday, today), 24u * 60u) << "the first one's history stays";
    // The first stored reading of thermometer 0, at yesterday's midnight, was 5 + 0 degrees.
    EXPECT_EQ(firstPoints.Y(0), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Thermometers, WindowHistoryChosen, ::testing::Values(2),
                         [](const ::testing::TestParamInfo<int>&) { return "TwoFollowingTheChosenOne"; });

// One thermometer tests following the chosen one, three test following every one, as FollowsAll()
// turns true above 1.
INSTANTIATE_TEST_SUITE_P(Thermometers, WindowHistory, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 1 ? "One" : "Three"; });

}  // namespace

int main(int argc, char** argv)
{
    // The environment is set before QApplication is made, because Qt picks its platform plugin
    // there. The last argument 0 leaves a QT_QPA_PLATFORM that is already set, so the tests can be
    // watched on a real screen; the simulation is forced with 1.
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's waits return at once, so the tests do not spend real time in them.
    hidvarnok::SetSleepFunction([](int) {});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no notifications on the developer's desktop
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
