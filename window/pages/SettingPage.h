// SPDX-License-Identifier: GPL-3.0-or-later
// The "Setting" page: display unit, calibration offset written into the
// thermometer, the reading log's folder, rows per file and interval, and the
// reading interval. Every value lives in the acquisition cycle; changes act
// at once.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CAcquisition;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CSettingPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 132;
    // Control ids, also the controls' object names.
    enum ControlId {
        IDC_UNIT_GROUP = 1022,
        IDC_CENTIGRADE = 1023,
        IDC_FAHRENHEIT = 1024,
        IDC_CALIBRATION = 1025,
        IDC_CALIBRATION_OK = 1027,
        IDC_SAVE_GROUP = 1030,
        IDC_SAVE_DIR = 1031,
        IDC_BROWSE = 1032,
        IDC_SAVE_ITEMS = 1033,
        IDC_SAVE_INTERVAL = 1034,
        IDC_SAVE_DIR_LABEL = 1035,
        IDC_SAVE_ITEMS_LABEL = 1036,
        IDC_SAVE_INTERVAL_LABEL = 1037,
        IDC_READ_INTERVAL = 1038,
        IDC_READ_GROUP = 1039,
    };
    // Both interval lists offer "1" to "3600" seconds.
    static constexpr int kLongestInterval = 3600;
    // Bounds of the rows per log file typed into the save-items box.
    static constexpr int kFewestSaveItems = 1;
    static constexpr int kMostSaveItems = 65535;

    // Asks for a folder, starting at start; an empty result means cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

    explicit CSettingPage(QWidget* parent = nullptr);

    // The engine, whose settings the page shows and changes; set after the
    // page is created.
    void SetMainWindow(CAcquisition* acquisition) { m_acq = acquisition; }
    // Replaces the folder dialog of "Browse..".
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // Called after every detection, in this order.
    void ShowCalibration();
    void ShowUnit();
    void ShowReadInterval();
    void ShowSaveSettings();

    QSize sizeHint() const override;

private:
    // The save folder in its box, elided in the middle when long.
    void ShowSaveDir();
    void CreateControls();
    void UnitChanged();
    void OnCalibrationOk();
    void OnBrowse();
    void OnSelchangeReadInterval(int index);
    void OnSaveItemsTyped(const QString& text);
    void OnSaveItemsChosen(int index);
    void OnSelchangeSaveInterval(int index);

    CAcquisition* m_acq = nullptr;
    FolderChooser m_chooseFolder;
    QRadioButton* m_centigrade = nullptr;
    QRadioButton* m_fahrenheit = nullptr;
    QLineEdit* m_calibration = nullptr;
    QLineEdit* m_saveDir = nullptr;
    QComboBox* m_saveItems = nullptr;
    QComboBox* m_saveInterval = nullptr;
    QComboBox* m_readInterval = nullptr;
};
