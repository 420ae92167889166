// SPDX-License-Identifier: GPL-3.0-or-later
// The "Email" page: mail settings, Sending / Stop, Seariate / Alarm, the
// interval and the alarm band of the e-mail reports, which it drives
// through their CEmailControl. Beneath
// the controls, the last failure with its whole reason, wrapped; the Test
// button sends one report with the fields as they are.
#pragma once

#include "EmailControl.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CEmailPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 133;
    // Control ids; every control's objectName is its id.
    static constexpr int IDC_EMAIL_GROUP = 1042;
    static constexpr int IDC_SMTP = 1043;
    static constexpr int IDC_SEARIATE = 1044;
    static constexpr int IDC_INTERVAL = 1045;
    static constexpr int IDC_SUBJECT_PREFIX = 1046;
    static constexpr int IDC_EMAIL = 1047;
    static constexpr int IDC_USER_NAME = 1048;
    static constexpr int IDC_PASSWORD = 1049;
    static constexpr int IDC_RECIVE_EMAIL = 1050;
    static constexpr int IDC_ALARM = 1051;
    static constexpr int IDC_APPLY = 1052;
    static constexpr int IDC_SMTP_LABEL = 1053;
    static constexpr int IDC_EMAIL_LABEL = 1054;
    static constexpr int IDC_USER_NAME_LABEL = 1055;
    static constexpr int IDC_PASSWORD_LABEL = 1056;
    static constexpr int IDC_RECIVE_GROUP = 1057;
    static constexpr int IDC_SUBJECT_GROUP = 1058;
    static constexpr int IDC_CONDITION_GROUP = 1059;
    static constexpr int IDC_MODE_GROUP = 1060;
    static constexpr int IDC_SENDING = 1061;
    static constexpr int IDC_STOP = 1062;
    static constexpr int IDC_SUCCESSED_GROUP = 1063;
    static constexpr int IDC_SUCCESSED = 1064;
    static constexpr int IDC_INTERVAL_GROUP = 1065;
    static constexpr int IDC_ALARM_GROUP = 1066;
    static constexpr int IDC_UPPER_LABEL = 1067;
    static constexpr int IDC_LOWER_LABEL = 1068;
    static constexpr int IDC_UPPER = 1069;
    static constexpr int IDC_LOWER = 1070;
    static constexpr int IDC_PLAIN_LOGIN = 1071;   // "Allow login without TLS"
    static constexpr int IDC_TEST = 1072;          // "Test"
    static constexpr int IDC_MAIL_STATUS = 1073;   // last failure or test, beneath the controls
    static constexpr int IDC_NO_LOGIN = 1074;      // "Send without login (a relay)"
    static constexpr int IDC_REMEMBER = 1075;      // "Remember the password"
    // The interval list holds "1" to "3600" minutes.
    static constexpr int kIntervalItems = 3600;

    explicit CEmailPage(QWidget* parent = nullptr);

    // The e-mail reports it drives, set once they start, before Apply can
    // be pressed; the page shows what becomes of each report that falls due.
    void SetControl(CEmailControl* control);

    // A configuration load: the counters start again from 0, the interval list
    // is filled anew and the settings are shown. The password and the e-mail
    // timer stay as they are.
    void Init(const EmailSettings& settings);
    // Copies the settings into the controls (the password box is left alone).
    void ShowSettings();
    // A password kept outside the file (the keyring, m_passwordFile) into
    // the password box, unless the user has typed one already.
    void OfferPassword(const QString& password);
    // The settings of the last load or Apply, for saving (no password).
    EmailSettings GetSettings() const;

    // The Apply button: takes the controls over and starts or stops the
    // e-mail timer. It neither sends nor resets the counters.
    void OnApply();
    // The Test button: one report now with the fields as they are (Apply or
    // not), on a worker; not counted. The outcome shows under the counter.
    void OnTest();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // A report attempt has ended, on the page's thread: sent, or the failure
    // message. Validation failures and a report that fell due while the
    // previous one was still being sent end here too.
    void reportDone(bool sent, const QString& error);
    // A test has ended: sent, or the failure message with its reason.
    void testDone(bool sent, const QString& reason);
    // Apply was pressed: the settings and the password as they are now.
    void applied(const EmailSettings& settings, const QString& password);

private:
    void CreateControls();
    void FillIntervalList();
    void ShowCounters();
    // The fields as they are now (the limits as whole numbers).
    EmailSettings TypedSettings() const;
    // The status beneath the controls, whole in its tool tip too.
    void ShowMailStatus(const QString& text);
    // What became of a report that fell due.
    void ShowDone(const EmailResult& result);
    void OnTestDone(bool sent, const QString& reason);
    // Without a login the password and the login without TLS do not apply.
    void ShowLoginFields();

    CEmailControl* m_control = nullptr;
    // Configuration loads so far, and the load under which the report
    // running now started.
    unsigned m_loads = 0;
    unsigned m_reportLoad = 0;
    QLineEdit* m_smtpBox = nullptr;
    QLineEdit* m_emailBox = nullptr;
    QLineEdit* m_userNameBox = nullptr;
    QLineEdit* m_passwordBox = nullptr;
    QLineEdit* m_reciveEmailBox = nullptr;
    QLineEdit* m_subjectPrefixBox = nullptr;
    QRadioButton* m_seariate = nullptr;
    QRadioButton* m_alarm = nullptr;
    QRadioButton* m_sending = nullptr;
    QRadioButton* m_stop = nullptr;
    QLabel* m_successed = nullptr;
    QComboBox* m_intervalList = nullptr;
    QLineEdit* m_upperBox = nullptr;
    QLineEdit* m_lowerBox = nullptr;
    QCheckBox* m_plainLogin = nullptr;
    QCheckBox* m_noLogin = nullptr;
    QCheckBox* m_remember = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_mailStatus = nullptr;
};
