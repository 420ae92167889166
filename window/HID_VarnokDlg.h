// The main window: the temperature panel on the left (current value,
// statistics, Reading and Stop, the device list) and the tab pages on the
// right. It wires the acquisition cycle to the controls and the pages, and
// keeps the settings in "Config.ini".
#pragma once

#include "Acquisition.h"
#include "Config.h"

#include <QDialog>

#include <filesystem>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class CLogPage;
class CCurvePage;
class CEmailPage;
class CSettingPage;
class CMetricsPublisher;
class CMqttPublisher;
class CTemperatureAlerts;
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
    enum Tab { TabLog = 0, TabCurve = 1, TabEmail = 2, TabSetting = 3 };

    explicit CHidVarnokDlg(std::filesystem::path configFile, QWidget* parent = nullptr);
    ~CHidVarnokDlg() override;

    // Loads the settings, looks for thermometers and starts the cycle.
    void OnInitDialog();

    void LoadConfig();
    bool SaveConfig();

    CAcquisition& Acquisition() { return m_acq; }
    CLogPage* LogPage() const { return m_logPage; }
    CCurvePage* CurvePage() const { return m_curvePage; }
    CEmailPage* EmailPage() const { return m_emailPage; }
    CSettingPage* SettingPage() const { return m_settingPage; }
    QTabWidget* Tabs() const { return m_tabs; }
    QColor IndicatorColour() const;
    QString StatusText() const;

    // A message box with one OK button and the application's name as title.
    // It does not block: readings go on while it is open.
    void ShowMessage(const QString& text);

    // Ends the program, saving like the close request; with a tray icon a
    // close request only hides the window.
    void Quit();
    // The tray icon, when the desktop offered a tray at start.
    CTrayIcon* TrayIcon() const { return m_tray.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void InitTabs();
    void ConnectAcquisition();
    void OnReadingClicked();
    void OnStopClicked();
    void OnSelchangeDevice(int index);
    void PaintIndicator(bool first);
    void FillDeviceList(int count);
    void ShowDeviceLost();
    void ShowStatus(const QString& text);
    void ShowAbout();
    void StartMetrics(const std::string& file);
    void PublishOnMqtt(const hidvarnok::CIniFile& ini);
    void CreateTrayIcon();
    void StartAlerts();
    void ToggleWindow();
    void RestorePosition(const std::string& saved);

    std::filesystem::path m_configFile;
    hidvarnok::Config m_config;
    CAcquisition m_acq;

    QLabel* m_temp = nullptr;
    QLabel* m_max = nullptr;
    QLabel* m_min = nullptr;
    QLabel* m_avg = nullptr;
    QRadioButton* m_reading = nullptr;
    QRadioButton* m_stop = nullptr;
    QButtonGroup* m_readingButtons = nullptr;
    QComboBox* m_deviceList = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_status = nullptr;
    CLogPage* m_logPage = nullptr;
    CCurvePage* m_curvePage = nullptr;
    CEmailPage* m_emailPage = nullptr;
    CSettingPage* m_settingPage = nullptr;
    std::unique_ptr<CMetricsPublisher> m_metrics;  // when "MetricsFile" names a file
    QString m_logStatus;
    QString m_metricsStatus;
    std::unique_ptr<CMqttPublisher> m_mqtt;  // when "MqttBroker" names a broker
    QString m_mqttStatus;
    QString m_deviceStatus;
    std::unique_ptr<CTrayIcon> m_tray;
    std::unique_ptr<CTemperatureAlerts> m_alerts;  // unless "Notify" is 0
    bool m_quitting = false;
};
