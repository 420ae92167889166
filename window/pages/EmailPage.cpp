// SPDX-License-Identifier: GPL-3.0-or-later
// The e-mail page; see EmailPage.h.
#include "EmailPage.h"

#include "Acquisition.h"
#include "Config.h"
#include "DialogUnits.h"
#include "TextAlignment.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The frames and captions of the page, in the order of its template.
struct StaticControl
{
    int id;
    bool frame;  // a group box; otherwise a label
    const char* caption;
    int x, y, width, height;  // dialog units
};

const StaticControl kStaticControls[] = {
    {CEmailPage::IDC_EMAIL_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Email"), 1, 0, 132, 90},
    {CEmailPage::IDC_SMTP_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "SMTP"), 7, 14, 20, 8},
    {CEmailPage::IDC_EMAIL_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "Email"), 7, 34, 30, 8},
    {CEmailPage::IDC_USER_NAME_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "UserName:"), 7, 54, 34, 8},
    {CEmailPage::IDC_PASSWORD_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "Password"), 7, 74, 36, 8},
    {CEmailPage::IDC_RECIVE_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Recive Email"), 2, 98, 131, 37},
    {CEmailPage::IDC_SUBJECT_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Subject prefix"), 0, 136, 133, 32},
    {CEmailPage::IDC_CONDITION_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Send Condition"), 1, 176, 132, 39},
    {CEmailPage::IDC_MODE_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Mode"), 152, 0, 102, 39},
    {CEmailPage::IDC_SUCCESSED_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Successed"), 152, 45, 102, 43},
    {CEmailPage::IDC_INTERVAL_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Interval(minute)"), 150, 90, 104, 43},
    {CEmailPage::IDC_ALARM_GROUP, true, QT_TRANSLATE_NOOP("CEmailPage", "Alarm"), 152, 139, 102, 44},
    {CEmailPage::IDC_UPPER_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "Upper:"), 173, 150, 23, 10},
    {CEmailPage::IDC_LOWER_LABEL, false, QT_TRANSLATE_NOOP("CEmailPage", "Lower:"), 172, 166, 28, 13},
};

template <typename Widget>
Widget* Control(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// A report's failure message, in the window's language.
QString Message(const std::string& error)
{
    return QCoreApplication::translate("CEmailReport", error.c_str());
}

// A failure's message in the window's language, then its detail as it came.
QString Reason(const EmailResult& result)
{
    return result.detail.empty() ? Message(result.error) : Message(result.error) + QStringLiteral(": ") + Text(result.detail);
}

std::string Typed(const QLineEdit* box)
{
    return box->text().toStdString();
}

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

QString Limit(double value)
{
    // QString::asprintf formats in the C locale: always a decimal point.
    return QString::asprintf("%0.2f", value);
}

}  // namespace

CEmailPage::CEmailPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    CreateControls();
}

void CEmailPage::CreateControls()
{
    const CDialogUnits du(this);
    // Frames first, so that the controls they frame lie above them.
    for (const StaticControl& s : kStaticControls) {
        QWidget* widget = s.frame ? static_cast<QWidget*>(new QGroupBox(tr(s.caption), this))
                                  : new QLabel(tr(s.caption), this);
        du.Place(Control(widget, s.id), s.x, s.y, s.width, s.height);
    }

    // The input controls in the template's order, which is also the focus order.
    const auto edit = [&](int id, int x, int y, int width, int height) {
        auto* box = Control(new QLineEdit(this), id);
        du.Place(box, x, y, width, height);
        return box;
    };
    const auto radio = [&](int id, const char* caption, int x, int y, int width, int height) {
        auto* button = Control(new QRadioButton(tr(caption), this), id);
        du.Place(button, x, y, width, height);
        return button;
    };
    m_smtpBox = edit(IDC_SMTP, 43, 11, 80, 12);
    m_emailBox = edit(IDC_EMAIL, 43, 31, 80, 12);
    m_userNameBox = edit(IDC_USER_NAME, 43, 51, 80, 12);
    m_passwordBox = edit(IDC_PASSWORD, 43, 71, 80, 12);
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_reciveEmailBox = edit(IDC_RECIVE_EMAIL, 13, 113, 110, 12);
    m_subjectPrefixBox = edit(IDC_SUBJECT_PREFIX, 5, 149, 119, 12);
    m_seariate = radio(IDC_SEARIATE, QT_TR_NOOP("Seariate"), 15, 194, 43, 10);
    m_alarm = radio(IDC_ALARM, QT_TR_NOOP("Alarm"), 70, 194, 35, 10);
    m_sending = radio(IDC_SENDING, QT_TR_NOOP("Sending"), 163, 17, 42, 14);
    m_stop = radio(IDC_STOP, QT_TR_NOOP("Stop"), 213, 16, 35, 15);
    // Two groups of two; neither has a button checked until the first load.
    const auto group = [this](QRadioButton* first, QRadioButton* second) {
        auto* buttons = new QButtonGroup(this);
        buttons->addButton(first);
        buttons->addButton(second);
    };
    group(m_seariate, m_alarm);
    group(m_sending, m_stop);

    m_successed = Control(new QLabel(QStringLiteral("_"), this), IDC_SUCCESSED);
    du.Place(m_successed, 177, 60, 40, 11);

    // The template's 36 units of height include the dropped list; closed, the
    // list is one line high.
    m_intervalList = Control(new QComboBox(this), IDC_INTERVAL);
    m_intervalList->setEditable(false);
    m_intervalList->setGeometry(du.X(173), du.Y(105), du.X(68), m_intervalList->sizeHint().height());

    m_upperBox = edit(IDC_UPPER, 203, 149, 45, 12);
    m_lowerBox = edit(IDC_LOWER, 203, 164, 45, 12);

    auto* apply = Control(new QPushButton(tr("Apply"), this), IDC_APPLY);
    du.Place(apply, 197, 199, 46, 16);
    connect(apply, &QPushButton::clicked, this, &CEmailPage::OnApply);

    // Unticked unless the user allows it: without TLS the password would go in clear.
    m_plainLogin = Control(new QCheckBox(tr("Allow login without TLS"), this), IDC_PLAIN_LOGIN);
    du.Place(m_plainLogin, 138, 186, 116, 10);
    // Ticked only by the user: an empty user name alone never means "no login".
    m_noLogin = Control(new QCheckBox(tr("Send without login (a relay)"), this), IDC_NO_LOGIN);
    du.Place(m_noLogin, 1, 219, 125, 10);
    // In the desktop's keyring, never in Config.ini.
    m_remember = Control(new QCheckBox(tr("Remember the password"), this), IDC_REMEMBER);
    du.Place(m_remember, 128, 219, 126, 10);
    connect(m_noLogin, &QCheckBox::toggled, this, &CEmailPage::ShowLoginFields);
    m_test = Control(new QPushButton(tr("Test"), this), IDC_TEST);
    du.Place(m_test, 150, 199, 44, 16);
    connect(m_test, &QPushButton::clicked, this, &CEmailPage::OnTest);
    // Beneath the template, three lines high; in a larger page it takes all
    // the room below the template (resizeEvent), so that a reason shows whole.
    m_mailStatus = Control(new QLabel(this), IDC_MAIL_STATUS);
    m_mailStatus->setWordWrap(true);
    m_mailStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    du.Place(m_mailStatus, 1, 231, 253, 24);

    // The frames form two columns; the login's labels and fields two more,
    // the alarm's too; each label stands on its field's line.
    const auto label = [this](int id) { return findChild<QLabel*>(QString::number(id)); };
    const auto frame = [this](int id) { return findChild<QWidget*>(QString::number(id)); };
    AlignLabelTexts({label(IDC_UPPER_LABEL), label(IDC_LOWER_LABEL)});
    du.FitTexts(this, 254);
    AlignFrameEdges({frame(IDC_EMAIL_GROUP), frame(IDC_RECIVE_GROUP), frame(IDC_SUBJECT_GROUP),
                     frame(IDC_CONDITION_GROUP)});
    AlignFrameEdges({frame(IDC_MODE_GROUP), frame(IDC_SUCCESSED_GROUP), frame(IDC_INTERVAL_GROUP),
                     frame(IDC_ALARM_GROUP)});
    AlignFieldEdges({m_smtpBox, m_emailBox, m_userNameBox, m_passwordBox});
    AlignFieldEdges({m_upperBox, m_lowerBox});
    const std::pair<int, QWidget*> rows[] = {{IDC_SMTP_LABEL, m_smtpBox},         {IDC_EMAIL_LABEL, m_emailBox},
                                             {IDC_USER_NAME_LABEL, m_userNameBox}, {IDC_PASSWORD_LABEL, m_passwordBox},
                                             {IDC_UPPER_LABEL, m_upperBox},        {IDC_LOWER_LABEL, m_lowerBox}};
    for (const auto& [id, field] : rows)
        AlignTextLine(label(id), field);
}

QSize CEmailPage::sizeHint() const
{
    return CDialogUnits(this).Size(254, 215);
}

void CEmailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const CDialogUnits du(this);
    const QPoint corner = m_mailStatus->pos();
    m_mailStatus->resize(std::max(0, width() - corner.x() - du.X(4)), std::max(0, height() - corner.y() - du.Y(4)));
}

void CEmailPage::Init(const EmailSettings& settings)
{
    ++m_loads;
    if (m_control)
        m_control->Init(settings);
    FillIntervalList();
    ShowSettings();
}

void CEmailPage::FillIntervalList()
{
    QStringList items;
    items.reserve(kIntervalItems);
    for (int minutes = 1; minutes <= kIntervalItems; ++minutes)
        items << QString::number(minutes);
    m_intervalList->clear();
    m_intervalList->addItems(items);
}

void CEmailPage::ShowSettings()
{
    const EmailSettings s = GetSettings();
    m_smtpBox->setText(Text(s.smtp));
    m_emailBox->setText(Text(s.email));
    m_userNameBox->setText(Text(s.userName));
    m_subjectPrefixBox->setText(Text(s.subjectPrefix));
    m_reciveEmailBox->setText(Text(s.reciveEmail));
    (s.sending ? m_sending : m_stop)->setChecked(true);
    (s.periodic ? m_seariate : m_alarm)->setChecked(true);
    m_upperBox->setText(Limit(s.upper));
    m_lowerBox->setText(Limit(s.lower));
    const bool listed = s.interval >= 1 && s.interval <= kIntervalItems;
    m_intervalList->setCurrentIndex(listed ? s.interval - 1 : -1);
    m_plainLogin->setChecked(s.plainLogin);
    m_noLogin->setChecked(s.noLogin);
    m_remember->setChecked(s.rememberPassword);
}

void CEmailPage::OfferPassword(const QString& password)
{
    if (m_passwordBox->text().isEmpty())
        m_passwordBox->setText(password);
}

void CEmailPage::ShowLoginFields()
{
    const bool login = !m_noLogin->isChecked();
    m_passwordBox->setEnabled(login);
    m_plainLogin->setEnabled(login);
    m_remember->setEnabled(login);
}

EmailSettings CEmailPage::GetSettings() const
{
    return m_control ? m_control->GetSettings() : EmailSettings();
}

EmailSettings CEmailPage::TypedSettings() const
{
    EmailSettings s;
    s.smtp = Typed(m_smtpBox);
    s.email = Typed(m_emailBox);
    s.userName = Typed(m_userNameBox);
    s.subjectPrefix = Typed(m_subjectPrefixBox);
    s.reciveEmail = Typed(m_reciveEmailBox);
    s.sending = m_sending->isChecked();
    s.periodic = m_seariate->isChecked();
    // No item selected gives 0, which the e-mail timer treats as every minute.
    s.interval = m_intervalList->currentIndex() + 1;
    // The limits keep their decimals, as the file writes them: 30.75 is 30.75.
    s.upper = hidvarnok::LeadingDecimalNumber(Typed(m_upperBox));
    s.lower = hidvarnok::LeadingDecimalNumber(Typed(m_lowerBox));
    s.plainLogin = m_plainLogin->isChecked();
    s.noLogin = m_noLogin->isChecked();
    s.rememberPassword = m_remember->isChecked();
    return s;
}

void CEmailPage::SetControl(CEmailControl* control)
{
    m_control = control;
    // The report text follows the Seariate button as it is when a report
    // falls due, Apply or not.
    // The reports may outlive the page.
    const QPointer<CEmailPage> self(this);
    m_control->SetSeariateChecked([self] { return self && self->m_seariate->isChecked(); });
    m_control->SetReportDone([self](const EmailResult& result) {
        if (self)
            self->ShowDone(result);
    });
}

void CEmailPage::OnApply()
{
    const EmailSettings settings = TypedSettings();
    if (m_control)
        m_control->Apply(settings, Typed(m_passwordBox));
    emit applied(settings, m_passwordBox->text());
}

void CEmailPage::ShowDone(const EmailResult& result)
{
    if (result.outcome == EmailOutcome::Started) {
        m_reportLoad = m_loads;
        ShowCounters();
        return;
    }
    // A report started before the latest load leaves the counter text to
    // the reports after it.
    if (result.outcome == EmailOutcome::Busy || m_reportLoad == m_loads)
        ShowCounters();
    const bool sent = result.outcome == EmailOutcome::Sent;
    // A success clears the last failure; a failure shows when and why.
    ShowMailStatus(sent ? QString() : tr("Failed %1: %2").arg(Now(), Reason(result)));
    emit reportDone(sent, Message(result.error));
}

void CEmailPage::OnTest()
{
    if (!m_control)
        return;
    const std::string text = m_control->TestText(m_seariate->isChecked());
    const bool started =
        m_control->StartTest(TypedSettings(), Typed(m_passwordBox), text, [this](const EmailResult& result) {
            // On the worker thread; delivered as the report's completion is.
            const bool sent = result.outcome == EmailOutcome::Sent;
            QMetaObject::invokeMethod(
                this, [this, sent, reason = Reason(result)] { OnTestDone(sent, reason); },
                Qt::QueuedConnection);
        });
    if (!started)
        return;
    m_test->setEnabled(false);
    ShowMailStatus(tr("Sending a test message..."));
}

void CEmailPage::OnTestDone(bool sent, const QString& reason)
{
    m_test->setEnabled(true);
    ShowMailStatus(sent ? tr("Test message sent %1").arg(Now()) : tr("Test failed %1: %2").arg(Now(), reason));
    emit testDone(sent, reason);
}

void CEmailPage::ShowMailStatus(const QString& text)
{
    m_mailStatus->setText(text);
    m_mailStatus->setToolTip(text);
}

void CEmailPage::ShowCounters()
{
    // "%d/%d", successes first. Read now rather than taken from the report's
    // result, so that a later attempt already counted is not shown undone.
    if (m_control)
        m_successed->setText(Text(m_control->CounterText()));
}
