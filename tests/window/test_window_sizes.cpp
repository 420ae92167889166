// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at its first size and larger, offscreen on a 1920 x 1080
// screen: the left panel keeps its place, the tabs, the curve's plot area and
// the table take the room, and the first size's layout comes back whole.
#include "window_fixture.h"

#include "CurvePage.h"
#include "LogPage.h"
#include "TChart.h"
#include "WindowPosition.h"

#include <QChart>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>

#include <cmath>

#include <map>

namespace hidvarnok::test {
namespace {

// Every control the window names by its number, with its place in the
// window, each page laid out by showing it once.
std::map<std::string, QRect> Places(CHidVarnokDlg* window)
{
    QTabWidget* tabs = window->Tabs();
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    tabs->setCurrentIndex(current);
    QCoreApplication::processEvents();
    std::map<std::string, QRect> places;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        bool number = false;
        control->objectName().toInt(&number);
        if (number)
            places[control->objectName().toStdString()] = QRect(control->mapTo(window, QPoint(0, 0)), control->size());
    }
    return places;
}

// The same as text, "x,y wxh", for messages that show which differ.
std::map<std::string, std::string> Layout(CHidVarnokDlg* window)
{
    std::map<std::string, std::string> layout;
    for (const auto& [name, r] : Places(window))
        layout[name] = QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    return layout;
}

QRect PlotArea(CTChart* chart)
{
    chart->Flush();
    return chart->chart()->plotArea().toRect();
}

class WindowSizes : public WindowTest, public ::testing::WithParamInterface<QSize>
{
};

TEST_P(WindowSizes, TheTabsAndTheCurveTakeTheRoomAndTheFirstLayoutComesBack)
{
    ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().width(), 1920);
    Open();
    Tick(kReadingTimer, 3);
    window->Tabs()->setCurrentWidget(window->CurvePage());
    QCoreApplication::processEvents();
    const QSize firstSize = window->size();
    const std::map<std::string, std::string> firstLayout = Layout(window.get());
    const std::map<std::string, QRect> first = Places(window.get());
    const QRect firstTabs = window->Tabs()->geometry();
    const QRect firstPlot = PlotArea(window->CurvePage()->Chart());
    const QSize firstTable = window->LogPage()->List()->size();

    const QSize size = GetParam().isValid() ? GetParam() : firstSize;
    window->resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), size);
    const QSize extra = size - firstSize;
    EXPECT_EQ(window->Tabs()->geometry(), firstTabs.adjusted(0, 0, extra.width(), extra.height()));
    // The left panel keeps its width: the values and buttons their places,
    // the device box goes down with the bottom edge.
    const std::map<std::string, std::string> layout = Layout(window.get());
    const std::map<std::string, QRect> places = Places(window.get());
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int id = control->objectName().toInt();
        if (control == window->Tabs() || id <= 0)
            continue;
        const std::string name = control->objectName().toStdString();
        if (first.at(name).y() < firstSize.height() * 7 / 10) {  // above the device box
            EXPECT_EQ(layout.at(name), firstLayout.at(name)) << name;
        } else {
            EXPECT_EQ(places.at(name).translated(0, -extra.height()), first.at(name)) << name;
        }
    }
    const QRect plot = PlotArea(window->CurvePage()->Chart());
    EXPECT_GE(plot.width(), firstPlot.width() + extra.width() * 9 / 10);
    EXPECT_GE(plot.height(), firstPlot.height() + extra.height() * 8 / 10);
    // The value axis: its unit, and ticks on round numbers.
    const auto* values = qobject_cast<QValueAxis*>(window->CurvePage()->Chart()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->titleText(), QStringLiteral("°C"));
    EXPECT_EQ(values->tickType(), QValueAxis::TicksDynamic);
    const double mantissa = values->tickInterval() / std::pow(10.0, std::floor(std::log10(values->tickInterval())));
    EXPECT_TRUE(mantissa == 1.0 || mantissa == 2.0 || mantissa == 2.5 || mantissa == 5.0) << values->tickInterval();
    window->Tabs()->setCurrentWidget(window->LogPage());
    QCoreApplication::processEvents();
    EXPECT_GE(window->LogPage()->List()->height(), firstTable.height() + extra.height() * 9 / 10);

    // Smaller than the first size it does not go; back at it, every control
    // stands where it stood.
    window->resize(firstSize / 2);
    EXPECT_EQ(window->size(), firstSize);
    window->Tabs()->setCurrentWidget(window->CurvePage());
    QCoreApplication::processEvents();
    EXPECT_EQ(Layout(window.get()), firstLayout);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizes, ::testing::Values(QSize(), QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto& size) {
                             return size.param.isValid() ? std::to_string(size.param.width()) + "x"
                                                               + std::to_string(size.param.height())
                                                         : std::string("first");
                         });

// Problems at start, more than the status place at the first size holds:
// each shows whole, the last too, and a larger window shows them all at once.
TEST_P(WindowSizes, EveryStatusTextShows)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                + "\nWebListen=127.0.0.1:99999\nMetricsFile=/nonexistent/metrics.prom\nMqttBroker=mqtt://:1\n"
                  "Bogus=1\nReadAll=1\n");
    Open();
    if (GetParam().isValid())
        window->resize(GetParam());
    QCoreApplication::processEvents();
    const QString status = window->StatusText();
    EXPECT_GE(status.count(QLatin1Char('\n')), 3) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("WebListen"))) << status.toStdString();
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("statusArea"));
    ASSERT_NE(area, nullptr);
    const QWidget* text = area->widget();
    // All of it within reach: in the view, or by scrolling it.
    EXPECT_EQ(text->width(), area->viewport()->width());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    if (GetParam().isValid()) {
        EXPECT_LE(text->heightForWidth(area->viewport()->width()), area->viewport()->height());
    }
}

TEST_F(WindowTest, RemembersItsSizeWithItsPlace)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nWindowPos=12,34,1280,800\n");
    Open();
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->pos(), QPoint(12, 34));
    window->resize(1300, 820);
    window->move(20, 40);
    window->close();
    EXPECT_NE(ReadBytes(dir / "Config.ini").find("WindowPos=20,40,1300,820\n"), std::string::npos)
        << ReadBytes(dir / "Config.ini");
}

}  // namespace
}  // namespace hidvarnok::test

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" HIDVARNOK_OFFSCREEN_CONFIG, 0);
    hidvarnok::SetSleepFunction([](int) {});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no notifications on the developer's desktop
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
