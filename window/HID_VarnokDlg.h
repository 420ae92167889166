// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the temperature panel on the left (current value,
// statistics, Reading and Stop, the device list) and the tab pages on the
// right. A view over the engine: it shows the chosen thermometer's values,
// each thermometer keeping its own table, and keeps the settings in
// "Config.ini". Following one thermometer, the curve is the chosen one's;
// following every thermometer, the curve draws them all, the chosen one on
// top, with an overview of them all below it. After a start the curve begins
// with what the history store keeps of yesterday and today; the History page
// reads the store's days and excursions.
#pragma once

#include "Acquisition.h"
#include "Config.h"
#include "HistoryQueries.h"
#include "Outputs.h"

#include <QDialog>

#include <ctime>
#include <deque>
#include <map>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CPasswordKeyring;
struct EmailSettings;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class CLogPage;
class CCurvePage;
class CEmailPage;
class CHistoryPage;
class CSettingPage;
class CThermometerOverview;
class CTrayIcon;

class CHidVarnokDlg : public QDialog
{
    Q_OBJECT
public:
    // Control ids, also the controls' object names.
    enum ControlId {
        IDC_DEVICE_LIST = 1001,
        IDC_TEMP_GROUP = 1002,
        IDC_TEMP = 1003,
        IDC_MAX = 1004,
        IDC_MIN = 1005,
        IDC_AVG = 1006,
        IDC_BUTTON_GROUP = 1007,
        IDC_READING = 1008,
        IDC_STOP = 1009,
        IDC_DEVICE_GROUP = 1010,
        IDC_TAB = 1011,
    };
    enum Tab { TabLog = 0, TabCurve = 1, TabEmail = 2, TabSetting = 3, TabHistory = 4 };
    // The stored history the curve starts with: from yesterday's midnight
    // on, or as far back as the time window chosen reaches, in at most this
    // many points a thermometer.
    static constexpr int kStoredCurvePoints = 2880;

    explicit CHidVarnokDlg(std::filesystem::path configFile, QWidget* parent = nullptr);
    ~CHidVarnokDlg() override;
    // Before OnInitDialog, for a file the user named: a missing one is said
    // in the status (its defaults are saved there at the end).
    void SayWhenTheConfigIsMissing() { m_configNamed = true; }

    // Loads the settings, looks for thermometers and starts the cycle.
    void OnInitDialog();

    // Loads the settings. A file that cannot be read, or is not text, gives
    // the defaults and is never saved over in this run; that, and a file
    // without the settings' section, stays in the status line.
    void LoadConfig();
    // The SMTP password kept outside Config.ini: m_passwordFile (as the
    // service reads it), else the desktop's keyring when "Remember the
    // password" is ticked. Goes into the e-mail page's password box.
    void OfferStoredPassword(const hidvarnok::CIniFile& ini);
    // Apply on the e-mail page: into the keyring or out of it.
    void KeepPassword(const EmailSettings& settings, const QString& password);
    // Saves the settings; false when they could not be, with the reason in
    // the status line.
    bool SaveConfig();

    // Ends the run once (the close does it; the program's end too, in case
    // no close came): tries once more to write the log rows that wait and
    // tells, on standard error and in a message box while the window is on
    // screen (not when a signal ended the program), what could not be saved:
    // the settings and, as CSV lines on standard error, the rows. The
    // program's exit code: 0, or 1 when rows were lost.
    int Finish();

    CAcquisition& Acquisition() { return m_acq; }
    hidvarnok::COutputs& Outputs() { return m_outputs; }
    // The port the web view is served on; 0: none.
    std::uint16_t WebPort() const;
    CLogPage* LogPage() const { return m_logPage; }
    CCurvePage* CurvePage() const { return m_curvePage; }
    CEmailPage* EmailPage() const { return m_emailPage; }
    CSettingPage* SettingPage() const { return m_settingPage; }
    CHistoryPage* HistoryPage() const { return m_historyPage; }
    // Whether the stored history the curve starts with is still to come.
    bool StoredCurvePending() const { return m_storedCurvePending; }
    // A thermometer's own alarm band (nullopt: no limit on that side), in
    // the unit of [Alarms]: in force at once, and kept in [Alarms] of the
    // settings file unless it must not be saved over. False, with the reason
    // in the status line, when it could not be kept.
    bool SetOwnBand(int id, std::optional<double> lower, std::optional<double> upper);
    // Acknowledges thermometer id's firing alarms, or silences it for
    // minutes (0: ends the silence), in the name of the desktop's user.
    void AcknowledgeAlarms(int id);
    void SilenceAlarms(int id, int minutes);
    // The dialog that sets thermometer id's band; it is open while shown.
    void AskBand(int id);
    // Following every thermometer: the overview of them all; null otherwise.
    CThermometerOverview* Overview() const { return m_overview; }
    QTabWidget* Tabs() const { return m_tabs; }
    QColor IndicatorColour() const;
    QString StatusText() const;
    // The number of the last table row of a thermometer's view; the row after
    // 32768 empties the table and is numbered 1 again.
    int& LogRow(int id) { return View(id).logRow; }
    // The display while the thermometer is lost, "Waitting...", in the
    // desktop's language.
    static QString WaitingText();

    // A message box with one OK button and the application's name as title.
    // It does not block: readings go on while it is open.
    void ShowMessage(const QString& text);

    // Saves the settings at the end of the desktop session and ends the
    // program like Quit on SIGTERM and SIGINT.
    void InstallEndHandlers();

    // Ends the program, saving like the close request; with a tray icon a
    // close request only hides the window. bySignal: SIGTERM or SIGINT asked,
    // and nobody may be there to answer a message box.
    void Quit(bool bySignal = false);
    // The tray icon, when the desktop offered a tray at start.
    CTrayIcon* TrayIcon() const { return m_tray.get(); }

signals:
    // The keyring has answered: the password read at a load, kept at an Apply.
    void storedPasswordRead();
    void passwordKept(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void InitTabs();
    void ConnectAcquisition();
    void OnReadingClicked();
    void OnStopClicked();
    void OnSelchangeDevice(int index);
    void PaintIndicator(bool first);
    // A reading: kept in its thermometer's view, shown when it is the chosen one.
    void OnReading(const hidvarnok::Reading& reading);
    void ShowStatistics(int id);
    // Following every thermometer: the overview below the curve.
    void CreateOverview();
    // A choice in the overview: as one in the device list.
    void ChooseThermometer(int id);
    // The legend's names: each thermometer's lasting name; following the
    // chosen one, its given name or else its slot name.
    void ShowSeriesNames();
    void OnThermometerLost(int id);
    // The chosen thermometer's view, after a choice: its table, curve and values.
    void ShowChosen();
    void FillDeviceList(int count);
    // Following every thermometer: one entry each, its lasting name with its
    // latest value.
    void ListThermometers();
    QString ListEntry(const CThermometer& thermometer) const;
    // The list's tool tip: the lasting name of the thermometer in slot index.
    void ShowLastingName(int index);
    void ShowDeviceLost();
    void ShowStatus();
    void NoDefaultButtons();
    QString NoReadingText(const CThermometer& thermometer) const;
    void ShowAbout();
    // The outputs the configuration asks for, and the window's own
    // notifications unless "Notify" is 0; what stays off, and why, stays in
    // the status line, as the outputs' own problems do.
    void StartOutputs(const hidvarnok::CIniFile& ini);
    // Shows the steps to take while no thermometer answers, and hides them
    // as soon as one does.
    void ShowFirstRunSteps();
    // Reads the stored history from `from` until now for the curve, off the
    // window's thread.
    void ReadStoredCurve(std::int64_t from);
    // Puts the stored history of each thermometer the curve has a series
    // for in front of its readings, once a series.
    void ShowStoredCurve();
    // The same for thermometer t in the curve's series of key.
    void ShowStoredCurveOf(const CThermometer& t, int key);
    void CreateTrayIcon();
    void ToggleWindow();
    void RestorePosition(const std::string& saved);

    // What the window keeps of each thermometer for its table and curve,
    // so that choosing another shows that one's, never a mix.
    struct Shown {
        int row;
        std::time_t when;
        double t;
        bool celsius;
    };
    struct ThermometerView {
        int logRow = 0;             // number of the last table row
        std::deque<Shown> readings;  // the table's rows, at most a full table
    };
    ThermometerView& View(int id);

    std::filesystem::path m_configFile;
    bool m_configNamed = false;
    hidvarnok::Config m_config;
    CAcquisition m_acq;
    hidvarnok::COutputs m_outputs;
    std::vector<ThermometerView> m_views;  // by thermometer id
    int m_shownId = -1;                    // whose view the pages show
    bool m_blink = true;                   // which colour the next reading paints

    QLabel* m_temp = nullptr;
    QLabel* m_max = nullptr;
    QLabel* m_min = nullptr;
    QLabel* m_avg = nullptr;
    QRadioButton* m_reading = nullptr;
    QRadioButton* m_stop = nullptr;
    QButtonGroup* m_readingButtons = nullptr;
    QComboBox* m_deviceList = nullptr;
    hidvarnok::CThermometerNames m_thermometerNames;  // Config.ini's section [Thermometers], as loaded
    QTabWidget* m_tabs = nullptr;
    // The places, at the first size, of the controls that move or grow with the window.
    std::map<QWidget*, QRect> m_atFirstSize;
    QLabel* m_status = nullptr;
    QString m_statusText;
    QString m_stoppedNote;  // after Stop, until reading again
    // Following the chosen one: the curve key of the present stretch, and the
    // slot it reads.
    int m_stretch = 0;
    int m_stretchSlot = -1;  // as shown, without the places where a line may break
    QScrollArea* m_statusArea = nullptr;
    QGroupBox* m_deviceGroup = nullptr;
    CLogPage* m_logPage = nullptr;
    CCurvePage* m_curvePage = nullptr;
    CEmailPage* m_emailPage = nullptr;
    CSettingPage* m_settingPage = nullptr;
    CHistoryPage* m_historyPage = nullptr;
    CThermometerOverview* m_overview = nullptr;
    CPasswordKeyring* m_keyring = nullptr;
    QString m_passwordStatus;  // the stored password could not be read or kept
    QString m_settingsStatus;  // stays for the whole run
    QString m_saveRefusal;     // why the settings file must not be saved over
    QString m_settingsNotes;   // unknown keys and values out of range, named once
    QString m_readingStatus;  // no reading arrives
    QString m_namesStatus;    // names of [Thermometers] refused
    QString m_logStatus;
    QString m_outputsOff;  // outputs whose settings could not be used
    QString m_alarmStateStatus;  // acknowledgements and silences could not be kept
    QString m_deviceStatus;
    QString m_firstRunSteps;  // while no thermometer is found: what to do
    CHistoryQueries m_history;
    // The stored history by lasting name, as read for from..to, and the
    // curve's keys that show it.
    std::map<std::string, hidvarnok::history::Series> m_storedCurve;
    std::set<int> m_storedShown;
    std::int64_t m_storedFrom = 0;
    std::int64_t m_storedTo = 0;
    bool m_storedCurvePending = false;
    std::unique_ptr<CTrayIcon> m_tray;
    bool m_quitting = false;
    bool m_quitBySignal = false;
    bool m_settingsSaved = true;   // by the last SaveConfig
    std::optional<int> m_exitCode;  // once the run has ended
};
