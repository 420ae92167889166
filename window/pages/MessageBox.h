// The program's message box: one OK button, the application's name as title.
// It does not block, so readings go on while it is open.
#pragma once

class QString;
class QWidget;

void ShowMessageBox(QWidget* parent, const QString& text);
// The same box, returning only once it is closed: for what the user must read
// before the program ends.
void ExecMessageBox(QWidget* parent, const QString& text);
