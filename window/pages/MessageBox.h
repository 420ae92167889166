// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message box: one OK button, the application's name as title.
// It does not block, so readings go on while it is open.
#pragma once

#include <functional>

class QString;
class QWidget;

void ShowMessageBox(QWidget* parent, const QString& text);
// The same box, returning only once it is closed: for what the user must read
// before the program ends.
void ExecMessageBox(QWidget* parent, const QString& text);
// A question with Yes and No, titled as the others, that does not block
// either: yes() runs when Yes is pressed, nothing otherwise.
void AskMessageBox(QWidget* parent, const QString& text, std::function<void()> yes);
