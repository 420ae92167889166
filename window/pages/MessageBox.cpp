// SPDX-License-Identifier: GPL-3.0-or-later
// See MessageBox.h.
#include "MessageBox.h"

#include <QMessageBox>

#include <memory>

namespace {

QMessageBox* MakeBox(QWidget* parent, const QString& text)
{
    return new QMessageBox(QMessageBox::NoIcon, QStringLiteral("HID_Varnok"), text, QMessageBox::Ok, parent);
}

}  // namespace

void ShowMessageBox(QWidget* parent, const QString& text)
{
    auto* box = MakeBox(parent, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AskMessageBox(QWidget* parent, const QString& text, std::function<void()> yes)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("HID_Varnok"), text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [yes = std::move(yes)](int answer) {
        if (answer == QMessageBox::Yes)
            yes();
    });
    box->open();
}

void ExecMessageBox(QWidget* parent, const QString& text)
{
    std::unique_ptr<QMessageBox> box(MakeBox(parent, text));
    box->exec();
}
