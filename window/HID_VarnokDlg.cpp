// SPDX-License-Identifier: GPL-3.0-or-later
// The main window; see HID_VarnokDlg.h.
#include "HID_VarnokDlg.h"

#include "AppIcon.h"
#include "DesktopNotifier.h"
#include "EmailControl.h"
#include "OutputStart.h"
#include "PasswordKeyring.h"
#include "Probe.h"
#include "QuitSignals.h"
#include "TemperatureAlerts.h"
#include "ThermometerNames.h"
#include "TrayIcon.h"
#include "WindowPosition.h"
#include "hidvarnok_version.h"
#include "CurvePage.h"
#include "TChart.h"
#include "DialogUnits.h"
#include "EmailPage.h"
#include "LogPage.h"
#include "MessageBox.h"
#include "SettingPage.h"
#include "HistoryFile.h"
#include "HistoryPage.h"
#include "BandDialog.h"
#include "ThermometerOverview.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Who acknowledges or silences from the window: the desktop's user.
std::string DesktopUser()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "uid " + std::to_string(getuid());
}

const QColor kIndicatorStart(255, 249, 114);
const QColor kIndicatorFirst(255, 249, 141);
const QColor kIndicatorSecond(128, 255, 128);

template <typename Widget>
Widget* Control(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// The About box: icon, name and version, a notice and "确定".
class CAboutDlg : public QDialog
{
    Q_DECLARE_TR_FUNCTIONS(CAboutDlg)

public:
    explicit CAboutDlg(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(tr("About  HID_Varnok"));
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcon().pixmap(32, 32));
        auto* text = new QVBoxLayout;
        text->addWidget(new QLabel(tr("HID_Varnok %1 版").arg(QStringLiteral(HIDVARNOK_VERSION)), this));
        text->addWidget(new QLabel(tr("Monitor for USB HID thermometers (1130:660c)."), this));
        auto* ok = new QDialogButtonBox(this);
        ok->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
        connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
        auto* row = new QHBoxLayout;
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addLayout(text, 1);
        row->addWidget(ok, 0, Qt::AlignTop);
        setLayout(row);
    }
};

}  // namespace

CHidVarnokDlg::CHidVarnokDlg(std::filesystem::path configFile, QWidget* parent)
    : QDialog(parent), m_configFile(std::move(configFile)), m_outputs(m_acq, "hid-varnok", true)
{
    // The program's one version (the project's), as --version and the package give it.
    setWindowTitle(tr("HID Varnok V%1       BY Lumacore").arg(QStringLiteral(HIDVARNOK_VERSION)));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    CreateControls();
    InitTabs();
    NoDefaultButtons();
    ConnectAcquisition();
    CreateTrayIcon();
}

CHidVarnokDlg::~CHidVarnokDlg() = default;

void CHidVarnokDlg::CreateControls()
{
    const CDialogUnits du(this);
    // The first size is the smallest: every control has its room in it.
    setMinimumSize(du.Size(498, 334));
    resize(minimumSize());

    du.Place(Control(new QGroupBox(this), IDC_TEMP_GROUP), 9, 0, 118, 116);
    m_temp = Control(new QLabel(QStringLiteral("TEMP"), this), IDC_TEMP);
    m_temp->setAlignment(Qt::AlignCenter);
    m_temp->setAutoFillBackground(true);
    du.Place(m_temp, 13, 22, 105, 16);
    // A large face that still fits "TEMP:-40.00 F" in the control.
    QFont big(QStringLiteral("Arial"));
    big.setBold(true);
    big.setPixelSize(std::max(10, du.Y(16) * 3 / 4));
    // A margin of two dialog units each side keeps it off the box's edges.
    while (big.pixelSize() > 10
           && QFontMetrics(big).horizontalAdvance(QStringLiteral("TEMP:-40.00 F")) > m_temp->width() - du.X(4))
        big.setPixelSize(big.pixelSize() - 1);
    m_temp->setFont(big);
    QPalette palette = m_temp->palette();
    palette.setColor(QPalette::Window, kIndicatorStart);
    m_temp->setPalette(palette);

    m_max = Control(new QLabel(QStringLiteral("Max Temp:"), this), IDC_MAX);
    du.Place(m_max, 15, 46, 89, 16);
    m_min = Control(new QLabel(QStringLiteral("Min Temp:"), this), IDC_MIN);
    du.Place(m_min, 15, 68, 89, 16);
    m_avg = Control(new QLabel(QStringLiteral("Avg Temp:"), this), IDC_AVG);
    du.Place(m_avg, 15, 88, 89, 16);

    du.Place(Control(new QGroupBox(this), IDC_BUTTON_GROUP), 9, 135, 118, 70);
    m_reading = Control(new QRadioButton(tr("Reading"), this), IDC_READING);
    du.Place(m_reading, 26, 157, 45, 9);
    m_stop = Control(new QRadioButton(tr("Stop"), this), IDC_STOP);
    du.Place(m_stop, 26, 177, 45, 9);
    // Neither is checked until a thermometer is found.
    m_readingButtons = new QButtonGroup(this);
    m_readingButtons->addButton(m_reading);
    m_readingButtons->addButton(m_stop);
    connect(m_reading, &QRadioButton::clicked, this, &CHidVarnokDlg::OnReadingClicked);
    connect(m_stop, &QRadioButton::clicked, this, &CHidVarnokDlg::OnStopClicked);

    // Problems the user must know of: a log row not written, a thermometer
    // that cannot be opened.
    // Each stays until it is resolved; more than the place holds scroll, and
    // a taller window gives them the room.
    m_statusArea = new QScrollArea(this);
    m_statusArea->setObjectName(QStringLiteral("statusArea"));
    m_statusArea->setFrameShape(QFrame::NoFrame);
    m_statusArea->setWidgetResizable(true);
    m_statusArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setStyleSheet(QStringLiteral("color: #b00000"));
    m_statusArea->setWidget(m_status);
    du.Place(m_statusArea, 9, 208, 118, 46);

    m_deviceGroup = Control(new QGroupBox(tr("Device"), this), IDC_DEVICE_GROUP);
    du.Place(m_deviceGroup, 9, 255, 119, 62);
    m_deviceList = Control(new QComboBox(this), IDC_DEVICE_LIST);
    du.Place(m_deviceList, 26, 276, 84, 14);
    connect(m_deviceList, qOverload<int>(&QComboBox::activated), this, &CHidVarnokDlg::OnSelchangeDevice);

    m_tabs = Control(new QTabWidget(this), IDC_TAB);
    du.Place(m_tabs, 133, 2, 360, 325);
    du.FitTexts(this, 498);
    for (QWidget* grows : {static_cast<QWidget*>(m_tabs), static_cast<QWidget*>(m_statusArea),
                           static_cast<QWidget*>(m_deviceGroup), static_cast<QWidget*>(m_deviceList)})
        m_atFirstSize[grows] = grows->geometry();
}

void CHidVarnokDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The tabs take the room beyond the first size; the left panel keeps its
    // width, its status place takes the height and the device box goes down.
    const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
    m_tabs->setGeometry(m_atFirstSize[m_tabs].adjusted(0, 0, extra.width(), extra.height()));
    m_statusArea->setGeometry(m_atFirstSize[m_statusArea].adjusted(0, 0, 0, extra.height()));
    m_deviceGroup->setGeometry(m_atFirstSize[m_deviceGroup].translated(0, extra.height()));
    m_deviceList->setGeometry(m_atFirstSize[m_deviceList].translated(0, extra.height()));
}

void CHidVarnokDlg::InitTabs()
{
    m_logPage = new CLogPage(m_tabs);
    m_emailPage = new CEmailPage(m_tabs);
    m_keyring = new CPasswordKeyring(this);
    connect(m_emailPage, &CEmailPage::applied, this, &CHidVarnokDlg::KeepPassword);
    m_curvePage = new CCurvePage(m_tabs);
    m_settingPage = new CSettingPage(m_tabs);
    m_tabs->addTab(m_logPage, tr("Log"));
    m_tabs->addTab(m_curvePage, tr("Curve"));
    m_tabs->addTab(m_emailPage, tr("Email"));
    m_tabs->addTab(m_settingPage, tr("Setting"));
    m_historyPage = new CHistoryPage(m_tabs);
    m_tabs->addTab(m_historyPage, tr("History"));
    m_tabs->setCurrentIndex(TabCurve);
    connect(m_curvePage, &CCurvePage::timeWindowChosen, this, [this](int seconds) {
        // A window that reaches before the stored history shown reads it again from there.
        const std::int64_t from = std::time(nullptr) - seconds;
        if (seconds > 0 && from < m_storedFrom)
            ReadStoredCurve(from);
    });
    connect(m_curvePage, &CCurvePage::timeRangeChosen, this, [this](qint64 from, qint64) {
        if (from < m_storedFrom)
            ReadStoredCurve(from);
    });
    m_settingPage->SetMainWindow(&m_acq);
}

void CHidVarnokDlg::ConnectAcquisition()
{
    connect(&m_acq, &CAcquisition::devicesFound, this, &CHidVarnokDlg::FillDeviceList);
    connect(&m_acq, &CAcquisition::thermometerFound, this, [this] {
        if (m_acq.FollowsAll())
            ListThermometers();
        ShowSeriesNames();
        ShowFirstRunSteps();
    });
    connect(&m_acq, &CAcquisition::thermometerLost, this, &CHidVarnokDlg::OnThermometerLost);
    connect(&m_acq, &CAcquisition::statisticsChanged, this, &CHidVarnokDlg::ShowStatistics);
    connect(&m_acq, &CAcquisition::reading, this, &CHidVarnokDlg::OnReading);
    connect(&m_acq, &CAcquisition::readingStateChanged, this, [this](bool reading) {
        (reading ? m_reading : m_stop)->setChecked(true);
        // The last value stays in view: say that it no longer follows.
        m_stoppedNote = reading ? QString() : tr("Stopped: the values shown are the last ones read.");
        ShowStatus();
    });
    connect(&m_acq, &CAcquisition::deviceMessage, this, [this](int id, const QString& text) {
        ShowMessage(m_acq.Thermometer(id)->NamePrefix() + text);
    });
    connect(&m_acq, &CAcquisition::settingsChanged, this, [this] {
        ShowChosen();
        m_curvePage->SetUnit(m_acq.Settings().unitCelsius);
        m_historyPage->SetUnit(m_acq.Settings().unitCelsius);
        m_settingPage->ShowCalibration();
        m_settingPage->ShowUnit();
        m_settingPage->ShowReadInterval();
        m_settingPage->ShowSaveSettings();
    });
    connect(&m_acq, &CAcquisition::calibrationRead, this, [this] {
        ShowChosen();
        m_settingPage->ShowCalibration();
    });
    connect(&m_outputs, &hidvarnok::COutputs::statusChanged, this, &CHidVarnokDlg::ShowStatus);
    connect(&m_acq, &CAcquisition::detectionProblems, this, [this](const QStringList& problems, bool accessDenied) {
        m_deviceStatus = problems.join(QLatin1Char('\n'));
        // The rule helps only where the permissions stood in the way.
        if (accessDenied)
            m_deviceStatus +=
                QLatin1Char('\n') + tr("Install the udev rule 70-hidvarnok.rules and plug the thermometer in again.");
        ShowStatus();
    });
    connect(&m_acq, &CAcquisition::namedAbsent, this, [this](const QStringList& notes) {
        // Said as the engine says it, like the detection's problems.
        for (const QString& note : notes)
            m_namesStatus += (m_namesStatus.isEmpty() ? QString() : QStringLiteral("\n"))
                + QStringLiteral("[Thermometers]: ") + note;
        ShowStatus();
    });
    connect(&m_acq, &CAcquisition::readingStaleChanged, this, [this](int id, bool stale) {
        if (id != m_shownId)
            return;
        m_readingStatus = stale ? NoReadingText(*m_acq.Thermometer(id)) : QString();
        ShowStatus();
    });
    connect(&m_acq, &CAcquisition::logSaved, this, [this](int id, bool ok, const QString& error) {
        m_logStatus = ok ? QString() : m_acq.Thermometer(id)->NamePrefix() + tr("Log not written: ") + error;
        ShowStatus();
    });
}

CHidVarnokDlg::ThermometerView& CHidVarnokDlg::View(int id)
{
    if (id >= static_cast<int>(m_views.size()))
        m_views.resize(static_cast<size_t>(id) + 1);
    return m_views[static_cast<size_t>(id)];
}

void CHidVarnokDlg::OnReading(const hidvarnok::Reading& reading)
{
    constexpr int kLogPageRows = 32768;
    const int id = reading.id;
    const double t = hidvarnok::DisplayValue(reading.celsius, reading.unitCelsius);
    const qint64 when = reading.when;
    ThermometerView& view = View(id);
    const bool celsius = m_acq.Settings().unitCelsius;
    // The table holds at most kLogPageRows rows; the next reading empties it
    // and is numbered 1 again.
    const int old = view.logRow;
    view.logRow = old + 1;
    const bool resetLog = old > kLogPageRows - 1;
    if (resetLog) {
        view.logRow = 1;
        view.readings.clear();
    }
    view.readings.push_back({view.logRow, static_cast<std::time_t>(when), t, celsius});
    if (m_acq.FollowsAll()) {
        m_deviceList->setItemText(id, ListEntry(*m_acq.Thermometer(id)));
        m_curvePage->AddReading(id, t, static_cast<std::time_t>(when));
    }
    if (id != m_shownId)
        return;
    m_temp->setText(QString::fromStdString(hidvarnok::FormatTemperature(t, celsius)));
    if (m_tray)
        m_tray->ShowReading(t, celsius);
    PaintIndicator(m_blink);
    m_blink = !m_blink;
    if (!m_acq.FollowsAll())
        m_curvePage->AddReading(m_stretch, t, static_cast<std::time_t>(when));
    if (resetLog)
        m_logPage->ResetList();
    m_logPage->AddRow(view.logRow, t, celsius);
}

void CHidVarnokDlg::ShowStatistics(int id)
{
    const CThermometer* t = m_acq.Thermometer(id);
    if (id != m_shownId || !t)
        return;
    const auto texts = hidvarnok::FormatStatistics(t->Statistics());
    m_max->setText(QString::fromStdString(texts[0]));
    m_min->setText(QString::fromStdString(texts[1]));
    m_avg->setText(QString::fromStdString(texts[2]));
}

void CHidVarnokDlg::OnThermometerLost(int id)
{
    if (id == m_shownId) {
        m_temp->setText(WaitingText());
        if (m_tray)
            m_tray->ShowLost(WaitingText());
    }
    if (m_acq.FollowsAll())
        m_deviceList->setItemText(id, ListEntry(*m_acq.Thermometer(id)));
    else
        ShowDeviceLost();
}

void CHidVarnokDlg::ShowChosen()
{
    ShowSeriesNames();
    const CThermometer* chosen = m_acq.Chosen();
    if (!chosen || chosen->Id() == m_shownId)
        return;
    const bool first = m_shownId < 0;
    m_shownId = chosen->Id();
    if (m_overview)
        m_overview->ShowChosen(m_shownId);
    // The first thermometer shown starts the pages as they are; another
    // one's table (and, following the chosen one, curve) replace what they show.
    if (first)
        return;
    m_logPage->ResetList();
    if (!m_overview)
        m_curvePage->Clear();
    for (const Shown& shown : View(m_shownId).readings) {
        m_logPage->AddRow(shown.row, shown.t, shown.celsius, shown.when);
        if (!m_overview)
            m_curvePage->AddReading(shown.t, shown.when);
    }
    if (!m_overview) {
        // The curve begins again, with the chosen one's readings and its stored history.
        m_storedShown.clear();
        ShowStoredCurveOf(*chosen, 0);
    }
    // The display and the tray show the chosen one's value from now on.
    const bool celsius = m_acq.Settings().unitCelsius;
    if (const std::optional<double> value = chosen->CurrentReading()) {
        m_temp->setText(QString::fromStdString(hidvarnok::FormatTemperature(*value, celsius)));
        if (m_tray)
            m_tray->ShowReading(*value, celsius);
    } else if (chosen->Present()) {
        m_temp->setText(QStringLiteral("TEMP"));
        if (m_tray)
            m_tray->ShowNoValue(m_temp->text());
    } else {
        m_temp->setText(WaitingText());
        if (m_tray)
            m_tray->ShowLost(WaitingText());
    }
    ShowStatistics(m_shownId);
    m_readingStatus = chosen->ReadingStale() ? NoReadingText(*chosen) : QString();
    ShowStatus();
}

QString CHidVarnokDlg::NoReadingText(const CThermometer& thermometer) const
{
    if (thermometer.NoReading())
        return tr("No reading arrives: the thermometer answers without a temperature.");
    return tr("No reading arrives since %1; the last value is not logged or mailed.")
        .arg(QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(thermometer.LastReadingTime()))));
}

QString CHidVarnokDlg::WaitingText()
{
    return tr("Waitting...");
}

void CHidVarnokDlg::OnInitDialog()
{
    LoadConfig();
    // Acknowledgements and silences outlive a restart, beside the settings.
    connect(&m_acq, &CAcquisition::alarmStateProblem, this, [this](const QString& error) {
        m_alarmStateStatus = tr("Acknowledgements and silences not kept over a restart: %1").arg(error);
        ShowStatus();
    });
    m_acq.SetAlarmStateFile(m_configFile.parent_path() / hidvarnok::kAlarmStateFileName);
    if (m_acq.FollowsAll())
        CreateOverview();
    m_shownId = m_acq.Chosen() ? m_acq.Chosen()->Id() : -1;
    m_acq.Start();
    ShowFirstRunSteps();
}

void CHidVarnokDlg::ShowFirstRunSteps()
{
    const auto& all = m_acq.Thermometers();
    const bool found = std::any_of(all.begin(), all.end(), [](const auto& t) { return t->Present(); });
    m_firstRunSteps = found ? QString()
                            : tr("No thermometer found. Plug the thermometer in; lsusb should list it as 1130:660c. "
                                 "The udev rule %1 lets the user at the seat open it; users not at the seat need "
                                 "the group %2. hidvarnok-probe says what it finds and why a thermometer cannot be "
                                 "opened.")
                                  .arg(QString::fromUtf8(hidvarnok::InstalledUdevRule()),
                                       QString::fromUtf8(hidvarnok::kThermometerGroup));
    ShowStatus();
}

void CHidVarnokDlg::CreateOverview()
{
    m_overview = new CThermometerOverview(m_acq);
    m_curvePage->SetOverview(m_overview);
    connect(m_overview, &CThermometerOverview::chosen, this, &CHidVarnokDlg::ChooseThermometer);
    connect(m_overview, &CThermometerOverview::curveShown, m_curvePage, &CCurvePage::ShowSeries);
    connect(m_curvePage, &CCurvePage::seriesShown, m_overview, &CThermometerOverview::ShowCurveShown);
    connect(m_overview, &CThermometerOverview::acknowledgeAsked, this, &CHidVarnokDlg::AcknowledgeAlarms);
    connect(m_overview, &CThermometerOverview::silenceAsked, this, &CHidVarnokDlg::SilenceAlarms);
    connect(m_overview, &CThermometerOverview::bandAsked, this, &CHidVarnokDlg::AskBand);
}

void CHidVarnokDlg::AcknowledgeAlarms(int id)
{
    m_acq.Acknowledge(id, DesktopUser());
}

void CHidVarnokDlg::SilenceAlarms(int id, int minutes)
{
    m_acq.Silence(id, minutes > 0 ? m_acq.Settings().clock() + std::int64_t{minutes} * 60 : 0, DesktopUser());
}

void CHidVarnokDlg::AskBand(int id)
{
    const CThermometer* t = m_acq.Thermometer(id);
    if (!t)
        return;
    const bool limitsCelsius = m_acq.Settings().alarms.limitsCelsius;
    const hidvarnok::BandCelsius band = t->Band();
    auto inUnit = [limitsCelsius](std::optional<double> celsius) -> std::optional<double> {
        return celsius ? std::optional<double>(hidvarnok::DisplayValue(*celsius, limitsCelsius)) : std::nullopt;
    };
    auto* dialog = new CBandDialog(t->Name(), inUnit(band.lower), inUnit(band.upper), limitsCelsius, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, id, dialog] { SetOwnBand(id, dialog->Lower(), dialog->Upper()); });
    dialog->open();
}

bool CHidVarnokDlg::SetOwnBand(int id, std::optional<double> lower, std::optional<double> upper)
{
    const std::string name = m_acq.SetOwnBand(id, lower, upper);
    if (name.empty())
        return false;
    QString reason = m_saveRefusal;
    if (reason.isEmpty()) {
        std::string error;
        hidvarnok::CIniFile ini;
        if (!hidvarnok::LoadForSave(m_configFile, ini, &error) || !hidvarnok::WriteAlarmBand(ini, name, lower, upper, &error)
            || !ini.Save(m_configFile, &error))
            reason = QString::fromStdString(error);
    }
    if (!reason.isEmpty()) {
        m_settingsStatus = tr("Settings not saved: %1").arg(reason);
        ShowStatus();
        return false;
    }
    return true;
}

void CHidVarnokDlg::ChooseThermometer(int id)
{
    if (id < 0 || id >= m_deviceList->count())
        return;
    m_deviceList->setCurrentIndex(id);
    OnSelchangeDevice(id);
}

void CHidVarnokDlg::ShowSeriesNames()
{
    if (m_acq.FollowsAll()) {
        QStringList names;
        for (const auto& t : m_acq.Thermometers()) {
            m_curvePage->NameSeries(t->Id(), t->Name());
            names << t->Name();
        }
        m_historyPage->OfferThermometers(names);
        if (m_acq.Chosen())
            m_curvePage->Emphasise(m_acq.Chosen()->Id());
        ShowStoredCurve();
        return;
    }
    const CThermometer* chosen = m_acq.Chosen();
    if (!chosen || !chosen->Present())
        return;
    // Another thermometer chosen goes on in a curve of its own, under its
    // name, so that the points read before keep the name they came from.
    const int series = m_curvePage->SeriesOf(m_stretch);
    if (m_stretchSlot >= 0 && chosen->Slot() != m_stretchSlot && series >= 0
        && !m_curvePage->Chart()->Points(series).Empty())
        ++m_stretch;
    m_stretchSlot = chosen->Slot();
    const std::string location = m_acq.SlotLocation(chosen->Slot());
    const std::string given = m_thermometerNames.NameOf(location);
    m_curvePage->NameSeries(m_stretch, location.empty() || given == location ? chosen->SlotName()
                                                                              : QString::fromStdString(given));
    m_historyPage->OfferThermometers({chosen->Name()});
    ShowStoredCurve();
}

void CHidVarnokDlg::ReadStoredCurve(std::int64_t from)
{
    if (!m_history.HasStore())
        return;
    m_storedTo = std::time(nullptr);
    m_storedFrom = from;
    m_storedCurvePending = true;
    m_history.Ask<std::vector<hidvarnok::history::Series>>(
        this,
        [from = m_storedFrom, to = m_storedTo](hidvarnok::history::CHistoryStore& store) {
            return store.Query({}, from, to, kStoredCurvePoints);
        },
        [this, from](std::vector<hidvarnok::history::Series> stored, QString) {
            // An answer that a later question has overtaken is dropped; a
            // store that cannot be read (not there yet, say) leaves the curve as it was.
            if (from != m_storedFrom)
                return;
            m_storedCurvePending = false;
            m_storedCurve.clear();
            m_storedShown.clear();
            for (hidvarnok::history::Series& series : stored)
                m_storedCurve[series.name] = std::move(series);
            ShowStoredCurve();
        });
}

void CHidVarnokDlg::ShowStoredCurve()
{
    if (m_acq.FollowsAll()) {
        for (const auto& t : m_acq.Thermometers())
            ShowStoredCurveOf(*t, t->Id());
    } else if (const CThermometer* chosen = m_acq.Chosen(); chosen && chosen->Present() && m_stretch == 0) {
        // Following the chosen one, the history goes where the curve begins:
        // another one chosen later goes on from where the first one stopped.
        ShowStoredCurveOf(*chosen, 0);
    }
}

void CHidVarnokDlg::ShowStoredCurveOf(const CThermometer& t, int key)
{
    const auto stored = m_storedCurve.find(t.Name().toStdString());
    if (stored == m_storedCurve.end() || !m_storedShown.insert(key).second)
        return;
    m_curvePage->AddStoredHistory(key, stored->second, m_storedFrom, m_storedTo, kStoredCurvePoints,
                                  m_acq.Settings().unitCelsius);
}

void CHidVarnokDlg::LoadConfig()
{
    std::string error;
    hidvarnok::CIniFile ini;
    if (!ini.Load(m_configFile, &error)) {
        const QString reason = QString::fromStdString(error);
        m_saveRefusal = tr("the file could not be read at start (%1)").arg(reason);
        m_settingsStatus = tr("Settings not read: %1. Defaults used; they will not be saved over the file.").arg(reason);
    } else {
        const bool text = ini.IsText();
        const QString why = QString::fromStdString(hidvarnok::WhyDefaults(ini, m_configFile));
        if (!text) {
            m_saveRefusal = why;
            m_settingsStatus = tr("Defaults used, because %1. The settings will not be saved over it.").arg(why);
        } else if (!why.isEmpty()) {
            m_settingsStatus = tr("Defaults used, because %1.").arg(why);
        } else if (m_configNamed && !ini.Found()) {
            m_settingsStatus = tr("%1 does not exist. Defaults used; they are saved there at the end.")
                                   .arg(QString::fromStdString(m_configFile.string()));
        }
        hidvarnok::ReadConfig(ini, m_config);
    }
    StartOutputs(ini);
    const std::string storeFile = hidvarnok::HistoryFile(ini);
    m_history.SetPath(storeFile);
    m_historyPage->SetStore(storeFile);
    m_historyPage->SetUnit(m_config.m_unitCelsius);
    ReadStoredCurve(hidvarnok::history::LocalDayStart(hidvarnok::history::LocalDayStart(std::time(nullptr)) - 1));
    RestorePosition(hidvarnok::SettingText(ini, "WindowPos"));
    m_emailPage->Init(EmailSettingsOf(m_config));
    OfferStoredPassword(ini);
    if (m_config.m_curveInner)
        m_curvePage->SetLoadBox(true);
}

void CHidVarnokDlg::OfferStoredPassword(const hidvarnok::CIniFile& ini)
{
    const std::string passwordFile = hidvarnok::SettingText(ini, "m_passwordFile");
    if (!passwordFile.empty()) {
        std::string password, error;
        if (hidvarnok::ReadServicePassword(passwordFile, password, error))
            m_emailPage->OfferPassword(QString::fromStdString(password));
        else
            m_passwordStatus = tr("SMTP password not read: %1").arg(QString::fromStdString(error));
        ShowStatus();
        return;
    }
    if (!m_config.m_rememberPassword)
        return;
    const QPointer<CEmailPage> page(m_emailPage);
    m_keyring->Read(CPasswordKeyring::Account(m_config.m_userName, m_config.m_smtp),
                    [this, page](const QString& password, const QString& error) {
                        if (!page)
                            return;
                        page->OfferPassword(password);
                        m_passwordStatus = error.isEmpty() ? QString()
                                                           : tr("SMTP password not read from the keyring: %1").arg(error);
                        ShowStatus();
                        emit storedPasswordRead();
                    });
}

void CHidVarnokDlg::KeepPassword(const EmailSettings& settings, const QString& password)
{
    // Ticked: the password as applied goes into the keyring; unticked (or
    // empty), the keyring forgets it. The file never holds it.
    const QString account = CPasswordKeyring::Account(settings.userName, settings.smtp);
    const bool keep = settings.rememberPassword && !settings.noLogin && !password.isEmpty();
    const auto done = [this](const QString&, const QString& error) {
        m_passwordStatus = error.isEmpty() ? QString() : tr("SMTP password not kept in the keyring: %1").arg(error);
        ShowStatus();
        emit passwordKept(error.isEmpty());
    };
    if (keep)
        m_keyring->Write(account, password, done);
    else if (m_config.m_rememberPassword || settings.rememberPassword)
        m_keyring->Forget(account, done);
}

bool CHidVarnokDlg::SaveConfig()
{
    m_acq.FillConfig(m_config);
    SetEmailSettings(m_config, m_emailPage->GetSettings());
    bool ticked = false;
    m_curvePage->IsLoadBoxTicked(ticked);
    m_config.m_curveInner = ticked;
    // The sixteen keys and, beside them, the window's position; never over
    // a file that gave the defaults because it could not be read or is not
    // text.
    QString reason = m_saveRefusal;
    if (reason.isEmpty()) {
        std::string error;
        hidvarnok::CIniFile ini;
        bool ok = hidvarnok::LoadForSave(m_configFile, ini, &error);
        if (ok) {
            std::string setError;
            const bool allSet = hidvarnok::WriteConfig(ini, m_config, &setError);
            hidvarnok::SetSetting(ini, "WindowPos",
                                  FormatWindowPos(pos(), size() == minimumSize() ? std::nullopt
                                                                                   : std::optional<QSize>(size())));
            hidvarnok::SetSetting(ini, "m_smtpPlainLogin", m_config.m_smtpPlainLogin ? "1" : "0");
            hidvarnok::SetSetting(ini, "m_smtpNoLogin", m_config.m_smtpNoLogin ? "1" : "0");
            hidvarnok::SetSetting(ini, "m_rememberPassword", m_config.m_rememberPassword ? "1" : "0");
            ok = ini.Save(m_configFile, &error);
            if (ok && !allSet) {
                ok = false;
                error = setError;
            }
        }
        if (!ok)
            reason = QString::fromStdString(error);
    }
    m_settingsSaved = reason.isEmpty();
    if (!m_settingsSaved) {
        m_settingsStatus = tr("Settings not saved: %1").arg(reason);
        ShowStatus();
    }
    return m_settingsSaved;
}

int CHidVarnokDlg::Finish()
{
    if (m_exitCode)
        return *m_exitCode;
    QStringList problems;
    if (!m_settingsSaved) {
        problems << m_settingsStatus;
        std::fprintf(stderr, "hid-varnok: %s\n", m_settingsStatus.toUtf8().constData());
    }
    const hidvarnok::FinishedMonitor finished = hidvarnok::FinishMonitor(m_acq, m_outputs);
    std::fputs(finished.text.c_str(), stderr);
    std::fflush(stderr);
    for (const hidvarnok::CLogWriter::Leftover& leftover : finished.leftovers)
        problems << tr("%n log row(s) could not be written, because %1. They are on standard error as CSV lines.",
                       nullptr, leftover.rows.Count())
                        .arg(QString::fromStdString(leftover.reason));
    for (const std::string& line : finished.outputLeftovers)
        problems << QString::fromStdString(line);
    m_exitCode = finished.leftovers.empty() ? 0 : 1;
    if (!problems.isEmpty() && isVisible() && !m_quitBySignal)
        ExecMessageBox(this, problems.join(QStringLiteral("\n\n")));
    return *m_exitCode;
}

void CHidVarnokDlg::StartOutputs(const hidvarnok::CIniFile& ini)
{
    if (hidvarnok::SettingText(ini, "Notify") != "0")
        m_outputs.Add("notifications", std::make_unique<CTemperatureAlerts>(
                                           m_acq, std::make_unique<CDesktopNotifier>(QDBusConnection::sessionBus())));
    const hidvarnok::StartedMonitor started = hidvarnok::StartMonitor(ini, m_config, m_acq, m_outputs);
    // A refused name leaves its thermometer under its location.
    m_thermometerNames = started.names;
    QStringList refused;
    for (const std::string& problem : started.nameProblems)
        refused << QString::fromStdString(problem);
    m_namesStatus = refused.join(QLatin1Char('\n'));
    QStringList notes;
    for (const std::string& note : started.settingsNotes)
        notes << tr("Settings: %1").arg(QString::fromStdString(note));
    m_settingsNotes = notes.join(QLatin1Char('\n'));
    QStringList off;
    for (const hidvarnok::COutputs::Problem& problem : started.outputProblems)
        off << tr("%1 off: %2").arg(QString::fromStdString(problem.title), QString::fromStdString(problem.error));
    m_outputsOff = off.join(QLatin1Char('\n'));
    if (auto* email = dynamic_cast<CEmailControl*>(m_outputs.Find("email")))
        m_emailPage->SetControl(email);
    ShowStatus();
}

std::uint16_t CHidVarnokDlg::WebPort() const
{
    return hidvarnok::WebPort(m_outputs);
}

void CHidVarnokDlg::RestorePosition(const std::string& saved)
{
    const std::optional<QPoint> position = ParseWindowPos(saved);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!position || !primary)
        return;
    // A saved size, no smaller than the first and no larger than the screen.
    if (const std::optional<QSize> size = ParseWindowSize(saved))
        resize(size->boundedTo(primary->availableGeometry().size()).expandedTo(minimumSize()));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    move(PlaceWindow(*position, frameGeometry().size(), style()->pixelMetric(QStyle::PM_TitleBarHeight), screens,
                     primary->availableGeometry()));
}

void CHidVarnokDlg::CreateTrayIcon()
{
    if (!CTrayIcon::Available())
        return;
    m_tray = std::make_unique<CTrayIcon>();
    // A stale value is no temperature to show; the next reading shows one again.
    connect(&m_acq, &CAcquisition::readingStaleChanged, m_tray.get(), [this](int id, bool stale) {
        if (stale && id == m_shownId)
            m_tray->ShowNoValue(tr("No reading arrives"));
    });
    connect(m_tray.get(), &CTrayIcon::menuAboutToShow, this, [this] {
        bool unacknowledged = false;
        bool silenced = false;
        for (const auto& t : m_acq.Thermometers()) {
            for (const hidvarnok::AlarmEventKind condition : hidvarnok::kAlarmConditions)
                unacknowledged = unacknowledged
                    || (t->Alarms().Firing(condition) && t->Alarms().AcknowledgedBy(condition).empty());
            silenced = silenced || t->Alarms().SilencedUntil() != 0;
        }
        m_tray->SetMenuState({isVisible(), m_reading->isEnabled(), m_reading->isChecked(), m_stop->isChecked(),
                              unacknowledged, silenced});
    });
    // Every thermometer's: the tray has no row to choose one.
    connect(m_tray.get(), &CTrayIcon::acknowledgeRequested, this, [this] {
        for (const auto& t : m_acq.Thermometers())
            AcknowledgeAlarms(t->Id());
    });
    connect(m_tray.get(), &CTrayIcon::silenceRequested, this, [this](int minutes) {
        for (const auto& t : m_acq.Thermometers())
            SilenceAlarms(t->Id(), minutes);
    });
    connect(m_tray.get(), &CTrayIcon::showHideRequested, this, &CHidVarnokDlg::ToggleWindow);
    // Through the radio buttons, which know whether they may be chosen.
    connect(m_tray.get(), &CTrayIcon::readingRequested, m_reading, &QRadioButton::click);
    connect(m_tray.get(), &CTrayIcon::stopRequested, m_stop, &QRadioButton::click);
    connect(m_tray.get(), &CTrayIcon::aboutRequested, this, &CHidVarnokDlg::ShowAbout);
    connect(m_tray.get(), &CTrayIcon::quitRequested, this, [this] { Quit(); });
}

void CHidVarnokDlg::ToggleWindow()
{
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void CHidVarnokDlg::OnReadingClicked()
{
    m_acq.StartReading();
}

void CHidVarnokDlg::OnStopClicked()
{
    m_acq.StopReading();
}

void CHidVarnokDlg::OnSelchangeDevice(int index)
{
    m_acq.SelectDevice(index);
    ShowLastingName(index);
}

void CHidVarnokDlg::ShowLastingName(int index)
{
    const CThermometer* t = m_acq.FollowsAll() ? m_acq.Thermometer(index) : nullptr;
    const std::string location = t ? t->Location() : m_acq.SlotLocation(index);
    m_deviceList->setToolTip(
        location.empty()
            ? QString()
            : tr("Thermometer: %1").arg(QString::fromStdString(m_thermometerNames.NameOf(location))));
}

void CHidVarnokDlg::FillDeviceList(int count)
{
    m_deviceList->clear();
    for (int i = 0; i < count; ++i) {
        // The name given to the thermometer plugged there, beside the slot's.
        const std::string location = m_acq.SlotLocation(i);
        const std::string given = location.empty() ? std::string() : m_thermometerNames.NameOf(location);
        m_deviceList->addItem(given.empty() || given == location
                                  ? SlotName(i)
                                  : tr("%1 (%2)").arg(SlotName(i), QString::fromStdString(given)));
    }
    m_deviceList->setCurrentIndex(0);
    ShowLastingName(0);
    m_reading->setEnabled(true);
    m_stop->setEnabled(true);
}

void CHidVarnokDlg::ListThermometers()
{
    const int chosen = m_acq.Chosen() ? m_acq.Chosen()->Id() : 0;
    m_deviceList->clear();
    for (const auto& t : m_acq.Thermometers())
        m_deviceList->addItem(ListEntry(*t));
    m_deviceList->setCurrentIndex(chosen);
    ShowLastingName(chosen);
    m_reading->setEnabled(true);
    m_stop->setEnabled(true);
}

QString CHidVarnokDlg::ListEntry(const CThermometer& thermometer) const
{
    if (!thermometer.Present())
        return tr("%1: lost").arg(thermometer.Name());
    const std::optional<double> value = thermometer.CurrentReading();
    if (!value)
        return thermometer.Name();
    return QStringLiteral("%1: %2 %3")
        .arg(thermometer.Name(), QString::fromStdString(hidvarnok::FormatFixed2(*value)),
             m_acq.Settings().unitCelsius ? QStringLiteral("C") : QStringLiteral("F"));
}

void CHidVarnokDlg::ShowDeviceLost()
{
    m_reading->setEnabled(false);
    m_stop->setEnabled(false);
    m_deviceList->clear();
}

void CHidVarnokDlg::PaintIndicator(bool first)
{
    QPalette palette = m_temp->palette();
    palette.setColor(QPalette::Window, first ? kIndicatorFirst : kIndicatorSecond);
    m_temp->setPalette(palette);
    m_temp->repaint();
}

QColor CHidVarnokDlg::IndicatorColour() const
{
    return m_temp->palette().color(QPalette::Window);
}

void CHidVarnokDlg::ShowStatus()
{
    QStringList lines;
    for (const QString& line : {m_passwordStatus, m_settingsStatus, m_settingsNotes, m_namesStatus, m_stoppedNote,
                                m_readingStatus, m_logStatus, m_outputsOff, m_alarmStateStatus})
        if (!line.isEmpty())
            lines << line;
    for (const std::string& line : m_outputs.StatusLines())
        lines << QString::fromStdString(line);
    if (!m_deviceStatus.isEmpty())
        lines << m_deviceStatus;
    if (!m_firstRunSteps.isEmpty())
        lines << m_firstRunSteps;
    m_statusText = lines.join(QLatin1Char('\n'));
    // A path or an address is one long word: let it break after its
    // separators, so that no line is wider than the place.
    QString breakable = m_statusText;
    static const QRegularExpression separators(QStringLiteral("([/\\\\:._-])"));
    breakable.replace(separators, QStringLiteral("\\1\u200B"));
    m_status->setText(breakable);
    m_status->setToolTip(m_statusText);
}

QString CHidVarnokDlg::StatusText() const
{
    return m_statusText;
}

void CHidVarnokDlg::ShowMessage(const QString& text)
{
    ShowMessageBox(this, text);
}

void CHidVarnokDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CHidVarnokDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(tr("Minimize"), this, &QWidget::showMinimized);
    menu.addAction(tr("Close"), this, &QWidget::close);
    menu.addSeparator();
    menu.addAction(tr("关于 HID_Varnok(&A)..."), this, &CHidVarnokDlg::ShowAbout);
    menu.exec(event->globalPos());
}

void CHidVarnokDlg::keyPressEvent(QKeyEvent* event)
{
    // Esc must not end the program, and Enter acts on no page: the dialog
    // would end the one and press a default button with the other.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CHidVarnokDlg::NoDefaultButtons()
{
    // In a dialog a push button that has the focus becomes the default one
    // and presses itself on Enter.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void CHidVarnokDlg::InstallEndHandlers()
{
    // The end of the desktop session and SIGTERM / SIGINT save like the close request.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SaveConfig(); });
    InstallQuitSignals(this, [this](int) { Quit(true); });
}

void CHidVarnokDlg::Quit(bool bySignal)
{
    m_quitting = true;
    m_quitBySignal = bySignal;
    close();
    // A tray icon keeps the program alive past the last window.
    QCoreApplication::quit();
}

void CHidVarnokDlg::closeEvent(QCloseEvent* event)
{
    // With a tray icon the window goes out of sight and monitoring goes on.
    if (m_tray && !m_quitting) {
        hide();
        event->ignore();
        return;
    }
    SaveConfig();
    Finish();
    event->accept();
    QDialog::done(QDialog::Accepted);
}
