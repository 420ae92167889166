// The settings page; see SettingPage.h.
#include "pages/SettingPage.h"

#include "Acquisition.h"

CSettingPage::CSettingPage(QWidget* parent) : QWidget(parent) {}

void CSettingPage::ShowCalibration() {}
void CSettingPage::ShowUnit() {}
void CSettingPage::ShowReadInterval() {}
void CSettingPage::ShowSaveSettings() {}
