// The program's message box: one OK button, the application's name as title.
// It does not block, so readings go on while it is open.
#pragma once

class QString;
class QWidget;

void ShowMessageBox(QWidget* parent, const QString& text);
