// The "Setting" page: display unit, calibration offset written into the
// thermometer, the reading log's folder, rows per file and interval, and the
// reading interval. Every value lives in the acquisition cycle; changes act
// at once.
#pragma once

#include <QWidget>

class CAcquisition;

class CSettingPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 132;

    explicit CSettingPage(QWidget* parent = nullptr);

    // The main window's acquisition state, set after the page is created.
    void SetMainWindow(CAcquisition* acquisition) { m_acq = acquisition; }

    // Called after every detection, in this order.
    void ShowCalibration();
    void ShowUnit();
    void ShowReadInterval();
    void ShowSaveSettings();

private:
    CAcquisition* m_acq = nullptr;
};
