// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the desktop's language. ctest runs this program three times,
// under LANG=en_US.UTF-8, zh_CN.UTF-8 and C, with HIDVARNOK_TEST_LANGUAGE
// telling which texts to expect ("en", "zh_CN", or "source" for the texts as
// they are in the code). The program installs the translation as hid-varnok does, then
// opens the main window on simulated thermometers and reads its texts: the
// window, each page, the tray menu, the About box and message boxes. Every
// text must also fit its control.
#include "window_fixture.h"
#include "hidvarnok_version.h"

#include "CurvePage.h"
#include "EmailOutput.h"
#include "EmailPage.h"
#include "LogPage.h"
#include "SettingPage.h"
#include "Translation.h"
#include "TrayIcon.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

QString g_installed;  // what InstallTranslation chose at start

// "en", "zh_CN", "source", or nothing when the program runs outside ctest.
std::optional<QString> ExpectedTexts()
{
    const QString expected = qEnvironmentVariable("HIDVARNOK_TEST_LANGUAGE");
    if (expected.isEmpty())
        return std::nullopt;
    return expected;
}

// --- the choice of the translation ------------------------------------------

struct ChoiceCase {
    const char* name;
    QStringList uiLanguages;
    QStringList available;
    const char* chosen;  // "" for the source texts
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class TranslationChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TranslationChoice, FollowsThePreferredLanguages)
{
    EXPECT_EQ(ChooseTranslation(GetParam().uiLanguages, GetParam().available), GetParam().chosen);
}

const QStringList kEnglishOnly{"en"};
const QStringList kShipped{"en", "zh_CN"};

INSTANTIATE_TEST_SUITE_P(
    Desktops, TranslationChoice,
    ::testing::Values(
        ChoiceCase{"English", {"en-US", "en-Latn-US", "en"}, kEnglishOnly, "en"},
        ChoiceCase{"German", {"de-DE", "de-Latn-DE", "de"}, kEnglishOnly, "en"},
        ChoiceCase{"French", {"fr-FR", "fr-Latn-FR", "fr"}, kEnglishOnly, "en"},
        ChoiceCase{"SimplifiedChinese", {"zh-CN", "zh-Hans-CN", "zh"}, kEnglishOnly, ""},
        ChoiceCase{"TraditionalChinese", {"zh-TW", "zh-Hant-TW"}, kEnglishOnly, ""},
        ChoiceCase{"CLocale", {"C"}, kEnglishOnly, ""},
        ChoiceCase{"NoLanguage", {}, kEnglishOnly, ""},
        // LANGUAGE=de:zh_CN: German has no translation, Chinese comes next.
        ChoiceCase{"GermanThenChinese", {"de", "de-Latn-DE", "de-DE", "zh-CN", "zh-Hans-CN", "zh"}, kEnglishOnly, ""},
        ChoiceCase{"GermanWithItsOwn", {"de-DE", "de-Latn-DE", "de"}, {"de", "en"}, "de"},
        ChoiceCase{"ChineseFirstOverGerman", {"zh-CN", "de"}, {"de", "en"}, ""},
        ChoiceCase{"TerritoryFile", {"pt-BR", "pt-Latn-BR", "pt"}, {"en", "pt_BR"}, "pt_BR"},
        ChoiceCase{"TerritoryFallsToLanguage", {"pt-PT", "pt"}, {"en", "pt_BR", "pt"}, "pt"},
        ChoiceCase{"Posix", {"POSIX"}, kEnglishOnly, ""},
        // Tags Qt does not know fall through to the next language.
        ChoiceCase{"KlingonThenEnglish", {"tlh", "en"}, kEnglishOnly, "en"},
        ChoiceCase{"PrivateTagThenChinese", {"x-pirate", "zh-CN"}, kEnglishOnly, ""},
        ChoiceCase{"UndeterminedOnly", {"und"}, kEnglishOnly, "en"},
        // With the Chinese translation, every Chinese desktop reads it.
        ChoiceCase{"SimplifiedChineseTranslated", {"zh-CN", "zh-Hans-CN", "zh"}, kShipped, "zh_CN"},
        ChoiceCase{"TraditionalChineseTranslated", {"zh-TW", "zh-Hant-TW"}, kShipped, "zh_CN"},
        ChoiceCase{"ScriptOnlyChinese", {"zh-Hans"}, kShipped, "zh_CN"},
        ChoiceCase{"GermanThenChineseTranslated", {"de-DE", "de", "zh-CN"}, kShipped, "zh_CN"},
        ChoiceCase{"CBeforeChinese", {"C", "zh-CN"}, kShipped, ""},
        ChoiceCase{"KlingonThenChinese", {"tlh", "zh-CN"}, kShipped, "zh_CN"},
        ChoiceCase{"EnglishBeforeChinese", {"en-GB", "zh-CN"}, kShipped, "en"}));

TEST(Translation, InstalledAsTheEnvironmentSays)
{
    if (!ExpectedTexts())
        GTEST_SKIP() << "HIDVARNOK_TEST_LANGUAGE is not set (ctest sets it)";
    EXPECT_EQ(g_installed, *ExpectedTexts() == "source" ? QString() : *ExpectedTexts());
    for (const char* language : {"en", "zh_CN"})
        EXPECT_TRUE(AvailableTranslations().contains(language)) << language << " is not embedded";
}

// --- the window's texts -------------------------------------------------------

// One text as each language shows it.
struct Shown {
    const char* english;
    const char* chinese;
    const char* source;
};

struct TextCase {
    const char* what;
    std::function<QString(CHidVarnokDlg&)> read;
    Shown shown;
};

template <typename T>
T* Child(CHidVarnokDlg& window, int id)
{
    T* child = window.findChild<T*>(QString::number(id));
    if (!child)
        ADD_FAILURE() << "no control " << id;
    return child;
}

QString Header(CHidVarnokDlg& window, int column)
{
    return window.LogPage()->findChild<QTableView*>()->model()->headerData(column, Qt::Horizontal).toString();
}

const TextCase kTexts[] = {
    {"caption", [](CHidVarnokDlg& w) { return w.windowTitle(); },
     {"HID Varnok V" HIDVARNOK_VERSION " by Lumacore", "HID Varnok V" HIDVARNOK_VERSION " Lumacore 出品",
      "HID Varnok V" HIDVARNOK_VERSION "       BY Lumacore"}},
    {"Reading", [](CHidVarnokDlg& w) { return Child<QRadioButton>(w, CHidVarnokDlg::IDC_READING)->text(); },
     {"Read", "读取", "Reading"}},
    {"Device", [](CHidVarnokDlg& w) { return Child<QGroupBox>(w, CHidVarnokDlg::IDC_DEVICE_GROUP)->title(); },
     {"Thermometer", "温度计", "Device"}},
    {"tab 2", [](CHidVarnokDlg& w) { return w.Tabs()->tabText(CHidVarnokDlg::TabEmail); },
     {"E-mail", "邮件", "Email"}},
    {"tab 3", [](CHidVarnokDlg& w) { return w.Tabs()->tabText(CHidVarnokDlg::TabSetting); },
     {"Settings", "设置", "Setting"}},
    {"lost display", [](CHidVarnokDlg&) { return CHidVarnokDlg::WaitingText(); },
     {"Waiting...", "等待中...", "Waitting..."}},
    // The log page.
    {"NO", [](CHidVarnokDlg& w) { return Header(w, 0); }, {"No.", "序号", "NO"}},
    {"DateTime", [](CHidVarnokDlg& w) { return Header(w, 1); }, {"Date and time", "日期时间", "DateTime"}},
    {"Temp", [](CHidVarnokDlg& w) { return Header(w, 2); }, {"Temperature", "温度", "Temp"}},
    // The curve page.
    {"Load", [](CHidVarnokDlg& w) { return Child<QCheckBox>(w, CCurvePage::IDC_LOAD)->text(); },
     {"Plot", "绘制", "Load"}},
    // The e-mail page.
    {"Recive Email",
     [](CHidVarnokDlg& w) { return Child<QGroupBox>(w, CEmailPage::IDC_RECIVE_GROUP)->title(); },
     {"Receive e-mail", "收件邮箱", "Recive Email"}},
    {"UserName:", [](CHidVarnokDlg& w) { return Child<QLabel>(w, CEmailPage::IDC_USER_NAME_LABEL)->text(); },
     {"User name:", "用户名：", "UserName:"}},
    {"Seariate", [](CHidVarnokDlg& w) { return Child<QRadioButton>(w, CEmailPage::IDC_SEARIATE)->text(); },
     {"Periodic", "定时", "Seariate"}},
    {"Successed",
     [](CHidVarnokDlg& w) { return Child<QGroupBox>(w, CEmailPage::IDC_SUCCESSED_GROUP)->title(); },
     {"Succeeded", "成功", "Successed"}},
    {"Interval(minute)",
     [](CHidVarnokDlg& w) { return Child<QGroupBox>(w, CEmailPage::IDC_INTERVAL_GROUP)->title(); },
     {"Interval (minutes)", "间隔（分钟）", "Interval(minute)"}},
    // The settings page.
    {"Fahreheit", [](CHidVarnokDlg& w) { return Child<QRadioButton>(w, CSettingPage::IDC_FAHRENHEIT)->text(); },
     {"Fahrenheit", "华氏度", "Fahreheit"}},
    {"Save Directry", [](CHidVarnokDlg& w) { return Child<QLabel>(w, CSettingPage::IDC_SAVE_DIR_LABEL)->text(); },
     {"Save directory", "保存目录", "Save Directry"}},
    {"Browse..", [](CHidVarnokDlg& w) { return Child<QPushButton>(w, CSettingPage::IDC_BROWSE)->text(); },
     {"Browse...", "浏览...", "Browse.."}},
};

class TranslatedWindow : public WindowTest
{
protected:
    static void SetUpTestSuite() { SetSleepFunction([](int) {}); }

    void SetUp() override
    {
        if (!ExpectedTexts())
            GTEST_SKIP() << "HIDVARNOK_TEST_LANGUAGE is not set (ctest sets it)";
        language = *ExpectedTexts();
        WindowTest::SetUp();
    }

    QString Expected(const Shown& text) const
    {
        return QString::fromUtf8(language == "en" ? text.english : language == "zh_CN" ? text.chinese : text.source);
    }

    // The texts of what `open` shows modally: the popup menu's entries, or
    // the dialog's title, labels and buttons. It is closed again.
    static QStringList ModalTexts(const std::function<void()>& open)
    {
        QStringList texts;
        QTimer::singleShot(0, [&texts] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions())
                    texts << action->text();
                menu->close();
            } else if (QWidget* dialog = QApplication::activeModalWidget()) {
                texts << dialog->windowTitle();
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    texts << label->text();
                for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                    texts << button->text();
                dialog->close();
            }
        });
        open();
        return texts;
    }

    QString language;
};

TEST_F(TranslatedWindow, ShowsTheTextsOfItsLanguage)
{
    Open();
    for (const TextCase& text : kTexts)
        EXPECT_EQ(text.read(*window), Expected(text.shown)) << text.what;
}

// Every label, radio button and check box shows its whole text, inside its
// page and its frame, over no other control.
TEST_F(TranslatedWindow, EveryTextFitsItsControl)
{
    Open();
    const QList<QWidget*> surfaces{window.get(), window->LogPage(), window->CurvePage(), window->EmailPage(),
                                   window->SettingPage()};
    for (QWidget* surface : surfaces) {
        const QList<QWidget*> children = surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const int right = surface == window.get() ? surface->width() : surface->sizeHint().width();
        for (QWidget* child : children) {
            const auto* label = qobject_cast<QLabel*>(child);
            const bool textControl = (label && !label->wordWrap()) || qobject_cast<QRadioButton*>(child)
                || qobject_cast<QCheckBox*>(child);
            if (!textControl)
                continue;
            const QString name =
                child->objectName() + " " + (label ? label->text() : child->property("text").toString());
            EXPECT_GE(child->width(), child->sizeHint().width()) << name.toStdString() << " clips its text";
            EXPECT_LE(child->geometry().right(), right) << name.toStdString() << " reaches past its page";
            for (QWidget* other : children) {
                if (other == child || !other->isVisibleTo(surface))
                    continue;
                if (qobject_cast<QGroupBox*>(other)) {
                    if (other->geometry().contains(child->geometry().topLeft())) {
                        EXPECT_LT(child->geometry().right(), other->geometry().right())
                            << name.toStdString() << " reaches past its frame " << other->objectName().toStdString();
                    }
                    continue;
                }
                EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                    << name.toStdString() << " lies over " << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(TranslatedWindow, MessageBoxes)
{
    // The window's own: a thermometer of another identity.
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'Y', 18, 5, 18, 5}; });
    Open();
    EXPECT_EQ(TakeMessage(window.get()),
              Expected({"This device is not a HidVarnok thermometer.", "此设备不是 HidVarnok 温度计。",
                        "is not HidVarnok"}));

    // The settings page's: a calibration out of range.
    window->findChild<QLineEdit*>(QString::number(CSettingPage::IDC_CALIBRATION))->setText("20");
    Child<QPushButton>(*window, CSettingPage::IDC_CALIBRATION_OK)->click();
    Settle();
    EXPECT_EQ(TakeMessage(window->SettingPage()),
              Expected({"The calibration must be between -10 and 10.", "校准值必须在 -10 到 10 之间。",
                        "the data must between -11 and 11"}));
}

TEST_F(TranslatedWindow, EmailReportFailure)
{
    Open();
    std::optional<QString> error;
    QObject::connect(window->EmailPage(), &CEmailPage::reportDone, window.get(),
                     [&error](bool, const QString& text) { error = text; });
    // Alarm mode with the band 0 to 50 and no SMTP server: 60 degrees is due
    // and fails before any connection.
    dynamic_cast<hidvarnok::CEmailOutput&>(*window->Outputs().Find("email")).ReportDue({{"HID Device 01", 60.0}});
    ASSERT_TRUE(WaitFor([&error] { return error.has_value(); }));
    EXPECT_EQ(*error, Expected({"Please enter the SMTP server address.", "请填写smtp服务器地址!", "请填写smtp服务器地址!"}));
}

TEST_F(TranslatedWindow, AboutBoxAndMenus)
{
    CTrayIcon::SetAvailable(true);
    Open();
    CTrayIcon::SetAvailable(std::nullopt);

    const QStringList about = ModalTexts([this] { emit window->TrayIcon()->aboutRequested(); });
    for (const Shown& text : {Shown{"About HID_Varnok", "关于 HID_Varnok", "About  HID_Varnok"},
                              Shown{"HID_Varnok version " HIDVARNOK_VERSION, "HID_Varnok " HIDVARNOK_VERSION " 版",
                                    "HID_Varnok " HIDVARNOK_VERSION " 版"},
                              Shown{"OK", "确定", "确定"}})
        EXPECT_TRUE(about.contains(Expected(text))) << about.join(" | ").toStdString();

    const QString aboutEntry = Expected({"&About HID_Varnok...", "关于 HID_Varnok(&A)...", "关于 HID_Varnok(&A)..."});
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
    const QStringList contextMenu = ModalTexts([this, &click] { QApplication::sendEvent(window.get(), &click); });
    ASSERT_FALSE(contextMenu.isEmpty());
    EXPECT_EQ(contextMenu.last(), aboutEntry);
    EXPECT_EQ(contextMenu.first(), Expected({"Minimize", "最小化", "Minimize"}));

    QMenu* tray = window->TrayIcon()->Menu();
    emit tray->aboutToShow();
    QStringList trayEntries;
    for (const QAction* action : tray->actions())
        if (!action->isSeparator())
            trayEntries << action->text();
    EXPECT_EQ(trayEntries,
              (QStringList{Expected({"Hide window", "隐藏窗口", "Hide window"}), Expected({"Read", "读取", "Reading"}),
                           Expected({"Stop", "停止", "Stop"}),
                           Expected({"Acknowledge the alarms", "确认所有报警", "Acknowledge the alarms"}),
                           Expected({"Silence every thermometer for 1 hour", "所有温度计静音 1 小时",
                                     "Silence every thermometer for 1 hour(s)"}),
                           Expected({"End the silences", "结束所有静音", "End the silences"}), aboutEntry,
                           Expected({"Quit", "退出", "Quit"})}));
}

// Qt's own texts, a message box's buttons and a file dialog's, in the
// desktop's language beside the program's.
TEST_F(TranslatedWindow, QtsOwnTexts)
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel | QMessageBox::Save);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), Expected({"Cancel", "取消", "Cancel"}));
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), Expected({"Save", "保存", "Save"}));
    EXPECT_EQ(QFileDialog::tr("Look in:"), Expected({"Look in:", "查找范围：", "Look in:"}));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    // No pop-ups on the developer's desktop: the tests use no session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    g_installed = InstallTranslation(app);
    return RUN_ALL_TESTS();
}
