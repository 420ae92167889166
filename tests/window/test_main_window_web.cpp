// SPDX-License-Identifier: GPL-3.0-or-later
// The window with WebListen set serves the same web view as the service:
// the page, the JSON of the thermometers it follows, /metrics; a setting
// that cannot be used shows in the status line, and nothing is served.
#include "window_fixture.h"
#include "WebTestKit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace hidvarnok::test {
namespace {

class WindowWeb : public WindowTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool All() const { return GetParam(); }
    void OpenServing(const std::string& web)
    {
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                    + "\nReadAll=" + (All() ? "1" : "0") + "\n" + web);
        Open();
    }
    webtest::Reply Get(const std::string& path)
    {
        Settle();
        QCoreApplication::processEvents();
        return webtest::Exchange(window->WebPort(), webtest::Request("GET", path));
    }
};

INSTANTIATE_TEST_SUITE_P(Following, WindowWeb, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Every" : "Chosen"; });

TEST_P(WindowWeb, ServesThePageAndItsThermometers)
{
    OpenServing("WebListen=127.0.0.1:0\n");
    ASSERT_NE(window->WebPort(), 0);
    Tick(kReadingTimer);  // the first tick only counts
    Read(21.5);
    const webtest::Reply page = Get("/");
    EXPECT_EQ(page.status, 200);
    QFile resource(QStringLiteral(":/web/index.html"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.body, resource.readAll().toStdString());

    const QJsonObject now = QJsonDocument::fromJson(QByteArray::fromStdString(Get("/api/v1/thermometers").body)).object();
    const QJsonArray thermometers = now["thermometers"].toArray();
    ASSERT_EQ(thermometers.size(), All() ? 2 : 1);
    EXPECT_EQ(thermometers[0]["value"].toDouble(), 21.5);
    EXPECT_EQ(thermometers[0]["state"].toString(), "reading");
    EXPECT_NE(Get("/metrics").body.find("hidvarnok_temperature_celsius{device=\"HID Device 01\""), std::string::npos);
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();
}

TEST_P(WindowWeb, ASettingThatCannotBeUsedShowsAndNothingIsServed)
{
    OpenServing("WebListen=127.0.0.1:port\n");
    EXPECT_EQ(window->WebPort(), 0);
    EXPECT_TRUE(window->StatusText().startsWith("Web view off: ")) << window->StatusText().toStdString();
}

}  // namespace
}  // namespace hidvarnok::test
