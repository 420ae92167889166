// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keys and its end: Enter and Return in a text box act on
// no page, and the end of the desktop session, SIGTERM and SIGINT save the
// settings like the close request.
#include "window_fixture.h"

#include "SettingPage.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QTabWidget>

#include <csignal>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

class WindowKeys : public WindowTest
{
protected:
    // Presses a key in a widget with the focus, as the keyboard would.
    void Press(QWidget* widget, int key)
    {
        widget->setFocus(Qt::TabFocusReason);
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowKeys, EnterAndReturnInATextBoxActOnNoPage)
{
    Open();
    window->SettingPage()->SetFolderChooser([](QWidget*, const QString&) { return QString(); });
    window->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return window->isActiveWindow(); }));
    int boxes = 0;
    QStringList clicked;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, [&clicked, button] { clicked << button->text(); });

    for (int tab = 0; tab < window->Tabs()->count(); ++tab) {
        window->Tabs()->setCurrentIndex(tab);
        QWidget* page = window->Tabs()->widget(tab);
        const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
        for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
            if (!box->isVisible() || !box->isEnabled())
                continue;
            ++boxes;
            // A button that had the focus last must not become the one Enter presses.
            for (QPushButton* button : buttons)
                button->setFocus(Qt::TabFocusReason);
            for (int key : {Qt::Key_Return, Qt::Key_Enter})
                Press(box, key);
        }
        // Nor does a button with the focus press itself.
        for (QPushButton* button : buttons)
            for (int key : {Qt::Key_Return, Qt::Key_Enter})
                Press(button, key);
    }
    EXPECT_GE(boxes, 7);  // the text boxes of the e-mail and settings pages were tried
    EXPECT_TRUE(clicked.isEmpty()) << clicked.join(", ").toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
}

TEST_F(WindowKeys, SessionEndSavesTheSettings)
{
    WriteConfig("[ConfigInfo]\nReadInterval=7\n");
    Open();
    window->InstallEndHandlers();
    Acq().SetReadInterval(9);
    auto* manager = qApp->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr);
    emit qApp->commitDataRequest(*manager);
    const std::string saved = ReadBytes(dir / "Config.ini");
    EXPECT_NE(saved.find("ReadInterval=9"), std::string::npos) << saved;
    EXPECT_NE(saved.find("SaveFileDirectroy="), std::string::npos) << saved;
}

TEST_F(WindowKeys, SigtermAndSigintSaveTheSettingsAndEndTheWindow)
{
    for (int signal : {SIGTERM, SIGINT}) {
        WriteConfig("[ConfigInfo]\nReadInterval=7\n");
        Open();
        window->InstallEndHandlers();
        Acq().SetReadInterval(9);
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(WaitFor([this] { return !window->isVisible(); })) << "signal " << signal;
        const std::string saved = ReadBytes(dir / "Config.ini");
        EXPECT_NE(saved.find("ReadInterval=9"), std::string::npos) << "signal " << signal << "\n" << saved;
        window.reset();
    }
}

}  // namespace
