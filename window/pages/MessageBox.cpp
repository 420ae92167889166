// See MessageBox.h.
#include "MessageBox.h"

#include <QMessageBox>

void ShowMessageBox(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("HID_Varnok"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
