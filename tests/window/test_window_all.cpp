// SPDX-License-Identifier: GPL-3.0-or-later
// The window following every thermometer (ReadAll=1) on three simulated
// thermometers: a named series each on the curve, the chosen one on top, a
// legend entry or an overview's check box that hides its series, and the overview's rows and states,
// whose choice moves the device list and the statistics; and the legend's
// name when the window follows the chosen thermometer alone.
#include "window_fixture.h"

#include "BandDialog.h"
#include "CurvePage.h"
#include "SeriesPalette.h"
#include "TChart.h"
#include "ThermometerOverview.h"
#include "ReadingLog.h"
#include "alarm_rules.h"

#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QSet>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

class WindowAll : public WindowTest
{
protected:
    // Three thermometers at 10, 20 and 30 degrees in a band of 0 to 25;
    // the one on sim-1.2 named.
    void OpenThree()
    {
        PlugSteady({10.0, 20.0, 30.0});
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nReadAll=1\nCurveInner=1\nm_ALower=0\nm_AUpper=25\n"
                    "SaveFileDirectroy="
                    + (dir / "logs").string() + "\n" + hidvarnok::test::kImmediateAlarms
                    + "[Thermometers]\nsim-1.2=Freezer A\n");
        Open();
        Acq().SetClock([] { return kNow; });
        Tick(kReadingTimer, 3);  // the first tick starts the count: two readings
    }

    CTChart* Chart() { return window->CurvePage()->Chart(); }
    int SeriesOf(int id) { return window->CurvePage()->SeriesOf(id); }
    QString Text(int id) { return Find<QLabel>(id)->text(); }
    QComboBox* DeviceList() { return Find<QComboBox>(CHidVarnokDlg::IDC_DEVICE_LIST); }
    CThermometerOverview* Overview() { return window->Overview(); }
    QString Cell(int row, int column) { return Overview()->topLevelItem(row)->text(column); }

    static constexpr std::int64_t kNow = 1243864987;
};

}  // namespace

TEST_F(WindowAll, TheCurveDrawsEveryThermometerUnderItsNameTheChosenOneOnTop)
{
    OpenThree();
    const char* names[] = {"sim-1.1", "Freezer A", "sim-1.3"};
    const double values[] = {10.0, 20.0, 30.0};
    QSet<QRgb> colours;  // opaque, as the picture's pixels are
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        const int series = SeriesOf(id);
        ASSERT_GE(series, 0);
        EXPECT_EQ(Chart()->DrawnSeries(series)->name(), names[id]);
        colours.insert(Chart()->DrawnSeries(series)->pen().color().rgb());
        const auto& points = Chart()->Points(series);
        ASSERT_EQ(points.Size(), 2u);
        // Readings of one tick share a point number.
        EXPECT_EQ(points.X(0), 1.0);
        EXPECT_EQ(points.X(1), 2.0);
        EXPECT_EQ(points.Y(1), values[id]);
        const auto markers = Chart()->chart()->legend()->markers(Chart()->DrawnSeries(series));
        ASSERT_EQ(markers.size(), 1);
        EXPECT_TRUE(markers[0]->isVisible());
        EXPECT_EQ(markers[0]->label(), names[id]);
    }
    EXPECT_EQ(colours.size(), 3);
    EXPECT_EQ(window->CurvePage()->PointCounter(), 2);
    EXPECT_EQ(Chart()->Emphasised(), SeriesOf(0));

    // The saved picture shows every curve in its colour, in the plot area
    // (the legend's boxes have them too).
    const QString picture = QString::fromStdString((dir / "curve.png").string());
    ASSERT_TRUE(Chart()->SaveImage(picture));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    const QRect plot = Chart()->mapFromScene(Chart()->chart()->plotArea()).boundingRect() & image.rect();
    ASSERT_FALSE(plot.isEmpty());
    for (const QRgb colour : colours) {
        bool found = false;
        for (int y = plot.top(); y <= plot.bottom() && !found; ++y)
            for (int x = plot.left(); x <= plot.right() && !found; ++x)
                found = image.pixel(x, y) == colour;
        EXPECT_TRUE(found) << QColor(colour).name().toStdString();
    }

    // Fit all shows the three curves; clicking a legend entry hides its
    // series and the view leaves it out, clicking again shows it.
    Chart()->FitAll();
    const CTChart::Ranges r = Chart()->ViewRanges();
    EXPECT_EQ(r.x0, 0.0);  // the guide
    EXPECT_EQ(r.x1, 2.0);
    double lo = 0, hi = 0;
    ASSERT_TRUE(Chart()->VisibleYExtremes(1.0, 2.0, lo, hi));
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 30.0);
    QLegendMarker* hottest = Chart()->chart()->legend()->markers(Chart()->DrawnSeries(SeriesOf(2)))[0];
    emit hottest->clicked();
    EXPECT_FALSE(Chart()->SeriesVisible(SeriesOf(2)));
    EXPECT_TRUE(hottest->isVisible());
    EXPECT_EQ(Overview()->topLevelItem(2)->checkState(CThermometerOverview::ColumnName), Qt::Unchecked);
    ASSERT_TRUE(Chart()->VisibleYExtremes(1.0, 2.0, lo, hi));
    EXPECT_EQ(hi, 20.0);
    emit hottest->clicked();
    EXPECT_TRUE(Chart()->SeriesVisible(SeriesOf(2)));
    EXPECT_EQ(Overview()->topLevelItem(2)->checkState(CThermometerOverview::ColumnName), Qt::Checked);
    // The overview's check box does the same.
    Overview()->topLevelItem(1)->setCheckState(CThermometerOverview::ColumnName, Qt::Unchecked);
    EXPECT_FALSE(Chart()->SeriesVisible(SeriesOf(1)));
    Overview()->topLevelItem(1)->setCheckState(CThermometerOverview::ColumnName, Qt::Checked);
    EXPECT_TRUE(Chart()->SeriesVisible(SeriesOf(1)));
    ASSERT_TRUE(Chart()->VisibleYExtremes(1.0, 2.0, lo, hi));
    EXPECT_EQ(hi, 30.0);
}

TEST_F(WindowAll, TheOverviewShowsEveryThermometersValueAndStateAndChoosesLikeTheDeviceList)
{
    OpenThree();
    ASSERT_NE(Overview(), nullptr);
    // The first thermometer stops answering.
    Simulator().Change(0, [](SimulatedThermometer& s) { s.present = false; });
    Tick(kReadingTimer);

    ASSERT_EQ(Overview()->topLevelItemCount(), 3);
    const struct {
        const char* name;
        const char* value;
        const char* state;
        OverviewState kind;
    } rows[] = {{"sim-1.1", "", "Lost", OverviewState::Lost},
                {"Freezer A", "20.00 C", "Reading", OverviewState::Reading},
                {"sim-1.3", "30.00 C", "Above the alarm band since ", OverviewState::OutsideBand}};
    const std::string since = hidvarnok::TimeStampText(static_cast<std::time_t>(kNow));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnName), rows[i].name);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnValue), rows[i].value);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnState).toStdString(),
                  rows[i].state + (rows[i].kind == OverviewState::OutsideBand ? since : ""));
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnBand), "0.00 to 25.00 C");  // the default band
        EXPECT_EQ(Overview()->StateOf(i), rows[i].kind);
    }

    // A click on a row chooses that thermometer: the device list, the
    // display, the statistics and the curve's emphasis follow.
    Overview()->setCurrentItem(Overview()->topLevelItem(2));
    Settle();
    EXPECT_EQ(DeviceList()->currentIndex(), 2);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:30.00 C");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), "Max Temp:30.00");
    EXPECT_EQ(Chart()->Emphasised(), SeriesOf(2));
    // And so does the arrow key.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(Overview(), &up);
    Settle();
    EXPECT_EQ(DeviceList()->currentIndex(), 1);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MIN), "Min Temp:20.00");
    EXPECT_EQ(Chart()->Emphasised(), SeriesOf(1));
    // A choice in the device list moves the overview.
    DeviceList()->setCurrentIndex(2);
    emit DeviceList()->activated(2);
    Settle();
    EXPECT_EQ(Overview()->currentItem(), Overview()->topLevelItem(2));
    EXPECT_TRUE(Overview()->topLevelItem(2)->font(CThermometerOverview::ColumnName).bold());
    EXPECT_FALSE(Overview()->topLevelItem(1)->font(CThermometerOverview::ColumnName).bold());

    // The lost one comes back: its row says so with the next reading.
    Simulator().Change(0, [](SimulatedThermometer& s) { s.present = true; });
    Tick(kDetectionTimer);
    Tick(kReadingTimer);
    EXPECT_EQ(Cell(0, CThermometerOverview::ColumnState), "Reading");
    EXPECT_EQ(Cell(0, CThermometerOverview::ColumnValue), "10.00 C");
}

// An acknowledgement the engine takes from elsewhere (the web page, by a
// logged-in user) shows in the overview's row with the user's name, and so
// does a silence, until it is lifted.
TEST_F(WindowAll, TheOverviewShowsWhoAcknowledgedAnAlarmTakenByTheEngine)
{
    OpenThree();
    const int id = Acq().Thermometers()[2]->Id();
    const QString since = QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(kNow)));
    ASSERT_EQ(Cell(2, CThermometerOverview::ColumnState), "Above the alarm band since " + since);
    ASSERT_TRUE(Acq().Acknowledge(id, "ann"));
    Tick(kReadingTimer);
    EXPECT_EQ(Cell(2, CThermometerOverview::ColumnState), "Above the alarm band since " + since + ", acknowledged by ann");
    EXPECT_EQ(Overview()->StateOf(2), OverviewState::OutsideBand);
    ASSERT_TRUE(Acq().Silence(id, kNow + 3600, "ann"));
    Tick(kReadingTimer);
    EXPECT_EQ(Cell(2, CThermometerOverview::ColumnState),
              "Above the alarm band since " + since + ", acknowledged by ann, silenced until "
                  + QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(kNow + 3600))));
    ASSERT_TRUE(Acq().Silence(id, 0, "ann"));
    Tick(kReadingTimer);
    EXPECT_EQ(Cell(2, CThermometerOverview::ColumnState), "Above the alarm band since " + since + ", acknowledged by ann");
    // The others' rows are untouched.
    EXPECT_EQ(Cell(1, CThermometerOverview::ColumnState), "Reading");
}

// Following the chosen thermometer, the legend names it: its slot, or the
// name [Thermometers] gives its place; and the window has no overview.
TEST_F(WindowTest, TheLegendNamesTheChosenThermometer)
{
    const struct {
        const char* names;
        const char* first;
        const char* second;
    } cases[] = {{"", "HID Device 01", "HID Device 02"},
                 {"[Thermometers]\nsim-1.1=Cellar\n", "Cellar", "HID Device 02"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        WriteConfig(std::string("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=") + (dir / "logs").string() + "\n"
                    + c.names);
        Open();
        EXPECT_EQ(window->Overview(), nullptr);
        QLineSeries* reading = window->CurvePage()->Chart()->DrawnSeries(0);
        EXPECT_EQ(reading->name(), c.first);
        auto* list = Find<QComboBox>(CHidVarnokDlg::IDC_DEVICE_LIST);
        list->setCurrentIndex(1);
        emit list->activated(1);
        Settle();
        EXPECT_EQ(reading->name(), c.second);
        window.reset();
    }
}

// A fridge, a freezer and a room, each with its own band: every row shows
// its band and its state; its menu acknowledges, silences and sets its band,
// which lands in Config.ini.
TEST_F(WindowAll, EachRowHasItsOwnBandAndItsMenuActsOnItsAlarms)
{
    PlugSteady({9.0, -18.0, 21.0});
    WriteConfig("[ConfigInfo]\nReadInterval=1\nReadAll=1\nm_ALower=15\nm_AUpper=30\nSaveFileDirectroy="
                + (dir / "logs").string() + "\n" + hidvarnok::test::kImmediateAlarms
                + "Fridge.Lower=2\nFridge.Upper=8\nFreezer.Upper=-15\n"
                  "[Thermometers]\nsim-1.1=Fridge\nsim-1.2=Freezer\nsim-1.3=Room\n");
    Open();
    Acq().SetClock([] { return kNow; });
    Tick(kReadingTimer, 3);
    ASSERT_EQ(Overview()->topLevelItemCount(), 3);
    const std::string since = hidvarnok::TimeStampText(static_cast<std::time_t>(kNow));
    const struct {
        const char* name;
        const char* band;
        std::string state;
    } rows[] = {{"Fridge", "2.00 to 8.00 C", "Above the alarm band since " + since},
                {"Freezer", "up to -15.00 C", "Reading"},
                {"Room", "15.00 to 30.00 C", "Reading"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnName), rows[i].name);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnBand), rows[i].band);
        EXPECT_EQ(Cell(i, CThermometerOverview::ColumnState).toStdString(), rows[i].state);
    }

    std::unique_ptr<QMenu> menu;  // the last one opened
    auto action = [&](int id, const QString& text) -> QAction* {
        menu = Overview()->RowMenu(id);
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    };
    // Only a firing alarm can be acknowledged; who did it shows in its row.
    EXPECT_FALSE(action(1, "Acknowledge the alarm")->isEnabled());
    action(0, "Acknowledge the alarm")->trigger();
    EXPECT_NE(Cell(0, CThermometerOverview::ColumnState).indexOf(", acknowledged by "), -1);
    EXPECT_FALSE(Acq().Thermometer(0)->Alarms().AcknowledgedBy(AlarmEventKind::OutsideBand).empty());
    action(1, CThermometerOverview::tr("Silence for %n hour(s)", nullptr, 1))->trigger();
    EXPECT_EQ(Acq().Thermometer(1)->Alarms().SilencedUntil(), kNow + 3600);
    EXPECT_TRUE(action(1, "End the silence")->isEnabled());
    // Both outlive a restart.
    const std::string state = ReadBytes(dir / "alarms.state");
    EXPECT_NE(state.find("Fridge.outside_band="), std::string::npos) << state;
    EXPECT_NE(state.find("Freezer=" + std::to_string(kNow + 3600) + " "), std::string::npos) << state;

    // The room's band, from its row.
    action(2, "Alarm band...")->trigger();
    auto* dialog = window->findChild<CBandDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->LowerBox()->text(), "15.00");
    dialog->LowerBox()->setText("abc");
    dialog->accept();
    EXPECT_EQ(dialog->Problem(), "Lower limit: \"abc\" is no number.");
    dialog->LowerBox()->setText("18.5");
    dialog->UpperBox()->setText("24");
    dialog->accept();
    EXPECT_EQ(Cell(2, CThermometerOverview::ColumnBand), "18.50 to 24.00 C");
    const std::string saved = ReadBytes(dir / "Config.ini");
    EXPECT_NE(saved.find("Room.Lower=18.50\nRoom.Upper=24.00\n"), std::string::npos) << saved;
    EXPECT_EQ(Acq().Thermometer(2)->Band().upper, 24.0);
    menu.reset();
}

// A state file that cannot be read is said in the status line; the alarms go on.
TEST_F(WindowTest, AnAlarmStateFileThatCannotBeReadIsSaid)
{
    std::filesystem::create_directory(dir / "alarms.state");
    WriteConfig(std::string("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=") + (dir / "logs").string() + "\n");
    Open();
    EXPECT_NE(window->StatusText().indexOf("Acknowledgements and silences not kept over a restart: "), -1)
        << window->StatusText().toStdString();
}
