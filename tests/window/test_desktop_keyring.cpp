// SPDX-License-Identifier: GPL-3.0-or-later
// The window's SMTP password across a restart: kept in the desktop's keyring
// (a gnome-keyring-daemon of the test's own on the private session bus) when
// "Remember the password" is ticked, or read from m_passwordFile as the
// service reads it; never written to Config.ini. The restarted window's Test
// reaches aiosmtpd with it.
#include "test_desktop_fixture.h"

#include "EmailPage.h"
#include "MailTestKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QLineEdit>

#include <fcntl.h>
#include <sys/stat.h>

namespace hidvarnok::test {
namespace {

using mailtest::SmtpServer;

// gnome-keyring-daemon with only its Secret Service, on the test's bus, its
// keyrings in a folder of its own, unlocked with a password of the test.
class PrivateKeyring
{
public:
    // The daemon reads its unlock password from standard input, so a pipe is made before the fork.
    // If the pipe or the fork fails, m_pid stays at -1 and Ready() answers false without waiting.
    PrivateKeyring()
    {
        int input[2];
        if (::pipe(input) != 0)
            return;
        const std::string data = (m_dir / "data").string();
        const std::string runtime = (m_dir / "run").string();
        ::mkdir(data.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        m_pid = ::fork();
        // The child asks to be ended when the test process dies, so a crashed test leaves no
        // daemon behind. It also closes its copy of the pipe's write end; otherwise the daemon
        // would never see the end of its input.
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                     "--components=secrets", nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        // The password goes out as 19 bytes, without the terminating zero, which would otherwise
        // count as part of it. Closing the write end afterwards marks where it ends.
        const char unlock[] = "keyring-of-the-test";
        [[maybe_unused]] const ssize_t written = ::write(input[1], unlock, sizeof unlock - 1);
        ::close(input[1]);
    }
    ~PrivateKeyring()
    {
        // The guard matters: kill() with -1 would signal every process the user may signal. The
        // wait reaps the daemon, so it has ended before m_dir is destroyed, as members go after
        // this body.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would end and wait for the same process a second time.
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // The Secret Service has come onto the bus.
    bool Ready() const
    {
        // A daemon that could not be executed exits with 127 and is noticed here, as a bus name
        // that does not appear.
        return m_pid > 0 && WaitFor([] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                       QStringLiteral("org.freedesktop.secrets"));
               });
    }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
};

enum class Source { Keyring, PasswordFile };

class WindowPassword : public WindowTest, public ::testing::WithParamInterface<Source>
{
protected:
    // Controls are found by their numeric id written as the object name. A wrong id or type gives
    // null, which the callers here dereference unchecked.
    template <typename T>
    T* PageControl(int id)
    {
        return window->EmailPage()->findChild<T*>(QString::number(id));
    }

    void Type(int id, const QString& text) { PageControl<QLineEdit>(id)->setText(text); }

    // The account as typed on the page, with the password or without.
    void TypeAccount(const SmtpServer& server, const QString& password)
    {
        Type(CEmailPage::IDC_SMTP, QString::fromStdString(server.Address()));
        Type(CEmailPage::IDC_EMAIL, QStringLiteral("hid@example.com"));
        Type(CEmailPage::IDC_USER_NAME, SmtpServer::kUser);
        Type(CEmailPage::IDC_PASSWORD, password);
        Type(CEmailPage::IDC_RECIVE_EMAIL, QStringLiteral("one@example.com"));
        PageControl<QCheckBox>(CEmailPage::IDC_PLAIN_LOGIN)->setChecked(true);   // the test server has no TLS
    }

    // The Test button's outcome: sent, or the reason.
    std::pair<bool, QString> RunTest()
    {
        // The slot writes to this local variable, so the connection is cut before returning.
        // EXPECT is used below because ASSERT cannot leave a function that returns a value; a
        // missing outcome becomes false with "no outcome".
        std::optional<std::pair<bool, QString>> outcome;
        const auto connection = QObject::connect(window->EmailPage(), &CEmailPage::testDone,
                                                 [&outcome](bool sent, const QString& reason) {
                                                     outcome.emplace(sent, reason);
                                                 });
        PageControl<QAbstractButton>(CEmailPage::IDC_TEST)->click();
        EXPECT_TRUE(WaitFor([&outcome] { return outcome.has_value(); }));
        QObject::disconnect(connection);
        return outcome.value_or(std::make_pair(false, QStringLiteral("no outcome")));
    }
};

TEST_P(WindowPassword, RestartedWindowSendsWithTheStoredPassword)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    // Held outside the branch, as the restarted window needs the same daemon still running to get
    // the password back.
    std::unique_ptr<PrivateKeyring> keyring;
    if (GetParam() == Source::Keyring) {
        keyring = std::make_unique<PrivateKeyring>();
        ASSERT_TRUE(keyring->Ready()) << "gnome-keyring-daemon did not come onto the bus";
        Open();
        TypeAccount(server, SmtpServer::kPassword);
        PageControl<QCheckBox>(CEmailPage::IDC_REMEMBER)->setChecked(true);
        std::optional<bool> kept;
        // Connected before the click, so an early answer is not missed. The window is destroyed
        // inside this branch, before the captured variable goes out of scope.
        QObject::connect(window.get(), &CHidVarnokDlg::passwordKept, [&kept](bool ok) { kept = ok; });
        PageControl<QAbstractButton>(CEmailPage::IDC_APPLY)->click();
        ASSERT_TRUE(WaitFor([&kept] { return kept.has_value(); }));
        ASSERT_TRUE(*kept) << window->StatusText().toStdString();
        ASSERT_TRUE(window->SaveConfig());
        window.reset();
    } else {
        const auto file = dir / "smtp-password";
        // The line break is part of the file but not of the password: the comparison further down
        // expects the field without it.
        WriteBytes(file, std::string(SmtpServer::kPassword) + "\n");
        ::chmod(file.c_str(), 0600);
        // No first window runs in this case; the file stands for what an earlier run would have
        // left.
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string() + "\nm_smtp="
                    + server.Address() + "\nm_email=hid@example.com\nm_userName=" + SmtpServer::kUser
                    + "\nm_reciveEmail=one@example.com\nm_smtpPlainLogin=1\nm_passwordFile=" + file.string() + "\n");
    }
    const std::string config = ReadBytes(dir / "Config.ini");
    EXPECT_EQ(config.find(SmtpServer::kPassword), std::string::npos) << config;

    Open();
    auto* password = PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD);
    // The password may arrive after the window has opened, so the field is awaited rather than
    // read at once.
    ASSERT_TRUE(WaitFor([password] { return !password->text().isEmpty(); })) << window->StatusText().toStdString();
    EXPECT_EQ(password->text(), SmtpServer::kPassword);
    const auto [sent, reason] = RunTest();
    EXPECT_TRUE(sent) << reason.toStdString();
    EXPECT_EQ(server.Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sources, WindowPassword, ::testing::Values(Source::Keyring, Source::PasswordFile),
                         [](const ::testing::TestParamInfo<Source>& p) {
                             return p.param == Source::Keyring ? "Keyring" : "PasswordFile";
                         });

}  // namespace
}  // namespace hidvarnok::test
