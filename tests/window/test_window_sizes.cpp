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
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>

#include <cmath>

#include <map>

namespace hidvarnok::test {
namespace {

// Every control the window names by its number, with its place in the
// window ("x,y wxh"), each page laid out by showing it once.
std::map<std::string, std::string> Layout(CHidVarnokDlg* window)
{
    QTabWidget* tabs = window->Tabs();
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    tabs->setCurrentIndex(current);
    QCoreApplication::processEvents();
    std::map<std::string, std::string> places;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        bool number = false;
        control->objectName().toInt(&number);
        if (!number)
            continue;
        const QPoint at = control->mapTo(window, QPoint(0, 0));
        places[control->objectName().toStdString()] = QStringLiteral("%1,%2 %3x%4")
                                                          .arg(at.x())
                                                          .arg(at.y())
                                                          .arg(control->width())
                                                          .arg(control->height())
                                                          .toStdString();
    }
    return places;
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
    const QSize first = window->size();
    const std::map<std::string, std::string> firstLayout = Layout(window.get());
    const QRect firstTabs = window->Tabs()->geometry();
    const QRect firstPlot = PlotArea(window->CurvePage()->Chart());
    const QSize firstTable = window->LogPage()->List()->size();

    const QSize size = GetParam().isValid() ? GetParam() : first;
    window->resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), size);
    const QSize extra = size - first;
    EXPECT_EQ(window->Tabs()->geometry(), firstTabs.adjusted(0, 0, extra.width(), extra.height()));
    // The left panel keeps its place and width.
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != window->Tabs() && control->objectName().toInt() > 0) {
            EXPECT_EQ(firstLayout.at(control->objectName().toStdString()),
                      Layout(window.get()).at(control->objectName().toStdString()));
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
    window->resize(first / 2);
    EXPECT_EQ(window->size(), first);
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
    hidvarnok::SetSleepFunction([](int) {});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no notifications on the developer's desktop
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
