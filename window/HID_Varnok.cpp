// hid-varnok: the desktop monitor for USB HID thermometers.
#include "HID_VarnokDlg.h"

#include "AppIcon.h"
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
                 "usage: hid-varnok [Qt options]       the window (Config.ini in the current directory)\n"
                 "       hid-varnok --headless [--all] [--config PATH] [--metrics-file PATH] [--web-listen ADDR]\n"
                 "                                     the same without a window (hid-varnok-service);\n"
                 "                                     --all: every thermometer, not only the first;\n"
                 "                                     --web-listen: the web view at ADDR (host:port)\n"
                 "       hid-varnok --once             read the first thermometer once\n"
                 "       hid-varnok --help | --version\n");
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

        CHidVarnokDlg dialog(std::filesystem::current_path() / hidvarnok::kConfigFileName);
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
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hid-varnok %s\n", HIDVARNOK_VERSION);
            return 0;
        }
    }
    CHidVarnokApp app;
    return app.InitInstance(argc, argv);
}
