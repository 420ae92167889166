// The "Email" page: mail settings, Sending / Stop, Seariate / Alarm, the
// interval and the alarm band; reports go out through CEmailReport.
#pragma once

#include "pages/EmailReport.h"

#include <QWidget>

class CAcquisition;

class CEmailPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 133;

    explicit CEmailPage(QWidget* parent = nullptr);

    // The main window's acquisition state, set after the page is created.
    void SetMainWindow(CAcquisition* acquisition) { m_acq = acquisition; }

    // The settings from a configuration load, and back for saving.
    void Init(const EmailSettings& settings);
    EmailSettings GetSettings() const;

    // The e-mail timer's interval has elapsed; valid is false while the
    // thermometer is lost.
    void TimerSend(double t, bool valid);

    CEmailReport& Report() { return m_report; }

private:
    CAcquisition* m_acq = nullptr;
    CEmailReport m_report;
};
