// SPDX-License-Identifier: GPL-3.0-or-later
// Which language the window and the web page speak. The texts in the code
// are the system's own (English labels and Chinese messages); a session
// without a language (the C or POSIX locale) sees them as they are, every
// other language its own translation: a Chinese desktop or browser the
// Chinese one, others the English one while they have none.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QCoreApplication;
class QTranslator;

// The translation for a desktop whose preferred languages are `uiLanguages`
// (as QLocale::uiLanguages() gives them, best first, "zh-Hans-CN" or
// "de_DE"), among the translations `available` ("en", "zh_CN", "pt_BR"):
// the first preferred language that is C, Chinese, or has a translation
// decides; an empty result means the source texts. Any Chinese takes the
// Chinese translation (the source texts without one); other languages
// without a translation fall through to the next one, and past the last one
// to English.
QString ChooseTranslation(const QStringList& uiLanguages, const QStringList& available);

// The translations embedded in the program, as their language names.
QStringList AvailableTranslations();

// The embedded translation of a language among AvailableTranslations();
// null when it does not load.
std::unique_ptr<QTranslator> LoadTranslation(const QString& language);

// Qt's own texts (message-box buttons, file dialogs) in the desktop's
// language: qtbase_<language>.qm from Qt's translations folder (Debian's
// qt6-translations-l10n). False when there is none for that language.
bool InstallQtTranslation(QCoreApplication& app);

// Installs the translation that the desktop's language (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, as QLocale::system() reads them) chooses, and Qt's own
// beside it; the translators live as long as `app`. Returns the chosen
// language, empty for the source texts (and then Qt's own stay English).
QString InstallTranslation(QCoreApplication& app);
