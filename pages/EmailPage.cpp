// The e-mail page; see EmailPage.h.
#include "pages/EmailPage.h"

#include "Acquisition.h"

CEmailPage::CEmailPage(QWidget* parent) : QWidget(parent) {}

void CEmailPage::Init(const EmailSettings& settings)
{
    m_report.Init(settings);
}

EmailSettings CEmailPage::GetSettings() const
{
    return m_report.GetSettings();
}

void CEmailPage::TimerSend(double, bool) {}
