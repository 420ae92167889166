// SPDX-License-Identifier: GPL-3.0-or-later
// hid-varnok: the desktop monitor for USB HID thermometers.
#include "HID_VarnokDlg.h"

#include "AppIcon.h"
#include "OutputStart.h"
#include "Probe.h"
#include "Translation.h"
#include "hidvarnok_version.h"

#include <QApplication>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool DisplayAvailable()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void Usage(std::FILE* stream)
{
    std::fprintf(stream,
                 "usage: hid-varnok [--config PATH | --desktop] [Qt options]\n"
                 "                                     the window (Config.ini in the current directory, or PATH;\n"
                 "                                     --desktop, as the menu starts it: in $XDG_CONFIG_HOME/hid-varnok/)\n"
                 "       hid-varnok --check-config [--config PATH | --desktop]\n"
                 "                                     print every note on the settings file; exit 0 when it can be\n"
                 "                                     used as it stands, else 1\n"
                 "       hid-varnok --headless [--all] [--config PATH] [--metrics-file PATH] [--web-listen ADDR]\n"
                 "                                     the same without a window (hid-varnok-service);\n"
                 "                                     --all: every thermometer, not only the first;\n"
                 "                                     --web-listen: the web view at ADDR (host:port)\n"
                 "       hid-varnok --once             read the first thermometer once\n"
                 "       hid-varnok --help | --version\n");
    std::fputs(hidvarnok::TroubleshootingHelp("hid-varnok").c_str(), stream);
}

// Where the window keeps its settings.
struct ConfigChoice {
    std::filesystem::path file = std::filesystem::current_path() / hidvarnok::kConfigFileName;
    bool named = false;  // --config: the window says so when the file is missing
};

// $XDG_CONFIG_HOME/hid-varnok/, made when missing, as the desktop's programs
// keep their settings: a program started from the menu has no current
// directory of the user's choosing.
std::filesystem::path DesktopConfigFile()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = xdg && *xdg == '/' ? std::filesystem::path(xdg)
                                                          : std::filesystem::path(home ? home : "/") / ".config";
    const std::filesystem::path dir = base / "hid-varnok";
    std::error_code ignored;  // a folder that cannot be made is said when the settings are saved
    std::filesystem::create_directories(dir, ignored);
    return dir / hidvarnok::kConfigFileName;
}

ConfigChoice ChooseConfig(int argc, char** argv)
{
    ConfigChoice choice;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            choice = {argv[++i], true};
        else if (std::strcmp(argv[i], "--desktop") == 0)
            choice = {DesktopConfigFile(), false};
    }
    return choice;
}

int CheckConfigFile(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return hidvarnok::CheckConfig(ChooseConfig(argc, argv).file, "hid-varnok", stdout);
}

}  // namespace

// The application object: runs the main window until it closes.
class CHidVarnokApp
{
public:
    int InitInstance(int argc, char** argv)
    {
        if (!DisplayAvailable()) {
            std::fprintf(stderr,
                         "hid-varnok: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop "
                         "session, or under Xvfb: xvfb-run -a %s\n",
                         argv[0]);
            return 1;
        }
        QApplication app(argc, argv);
        // Numbers in files, mails and the display always use a decimal point.
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setApplicationName(QStringLiteral("HID_Varnok"));
        QApplication::setApplicationVersion(QStringLiteral(HIDVARNOK_VERSION));
        QApplication::setWindowIcon(AppIcon());
        QApplication::setDesktopFileName(QStringLiteral("hid-varnok"));
        // The texts in the desktop's language, before the first of them is made.
        InstallTranslation(app);

        const ConfigChoice config = ChooseConfig(argc, argv);
        CHidVarnokDlg dialog(config.file);
        if (config.named)
            dialog.SayWhenTheConfigIsMissing();
        dialog.InstallEndHandlers();
        // Initialised before it is shown, so that it opens where it was left.
        dialog.OnInitDialog();
        dialog.show();
        const int code = QApplication::exec();
        const int end = dialog.Finish();
        return code != 0 ? code : end;
    }
};

// --headless and --once belong to hid-varnok-service, installed beside this
// program: it runs without the window's libraries.
static int RunServiceProgram(char** argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string service = (self.parent_path() / "hid-varnok-service").string();
    if (!error) {
        argv[0] = const_cast<char*>(service.c_str());
        execv(service.c_str(), argv);
    }
    std::fprintf(stderr, "hid-varnok: cannot start %s: %s\n", service.c_str(),
                 error ? error.message().c_str() : std::strerror(errno));
    return 1;
}

int main(int argc, char** argv)
{
    // Answered before the display check: they need none.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0 || std::strcmp(argv[i], "--once") == 0)
            return RunServiceProgram(argv);
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--check-config") == 0)
            return CheckConfigFile(argc, argv);
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hid-varnok %s\n", HIDVARNOK_VERSION);
            return 0;
        }
    }
    CHidVarnokApp app;
    return app.InitInstance(argc, argv);
}
