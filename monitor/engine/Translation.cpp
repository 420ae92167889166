// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and loading a translation; see Translation.h.
#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>

namespace {

// The translations are embedded as :/i18n/hid-varnok_<language>.qm.
const char* const kTranslationDir = ":/i18n";
const char* const kFilePrefix = "hid-varnok_";
const char* const kFallback = "en";

// "zh-Hans-CN" and "zh_CN" both name the language "zh".
QString LanguageOf(const QString& name)
{
    return name.section(QLatin1Char('_'), 0, 0);
}

}  // namespace

QString ChooseTranslation(const QStringList& uiLanguages, const QStringList& available)
{
    for (const QString& entry : uiLanguages) {
        const QString name = QString(entry).replace(QLatin1Char('-'), QLatin1Char('_'));
        const QLocale::Language language = QLocale(name).language();
        // Qt reads a tag it does not know ("tlh", "x-pirate", "und") as C
        // too; only the C and POSIX locales themselves ask for the source texts.
        const bool namesC = name.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0;
        if (language == QLocale::C) {
            if (namesC)
                return QString();
            continue;
        }
        if (available.contains(name))
            return name;
        if (available.contains(LanguageOf(name)))
            return LanguageOf(name);
        // The system's own messages are Chinese: any Chinese desktop reads
        // the Chinese translation, or the source texts while there is none.
        if (language == QLocale::Chinese) {
            const auto chinese = std::find_if(available.begin(), available.end(),
                                              [](const QString& a) { return LanguageOf(a) == QLatin1String("zh"); });
            return chinese == available.end() ? QString() : *chinese;
        }
    }
    return uiLanguages.isEmpty() ? QString() : QString::fromLatin1(kFallback);
}

QStringList AvailableTranslations()
{
    const QString prefix = QString::fromLatin1(kFilePrefix);
    QStringList languages;
    for (const QString& file :
         QDir(QString::fromLatin1(kTranslationDir)).entryList({prefix + QStringLiteral("*.qm")}, QDir::Files))
        languages << file.mid(prefix.size()).chopped(3);
    return languages;
}

std::unique_ptr<QTranslator> LoadTranslation(const QString& language)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kFilePrefix) + language, QString::fromLatin1(kTranslationDir)))
        return nullptr;
    return translator;
}

bool InstallQtTranslation(QCoreApplication& app)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}

QString InstallTranslation(QCoreApplication& app)
{
    const QString language = ChooseTranslation(QLocale::system().uiLanguages(), AvailableTranslations());
    if (language.isEmpty())
        return language;
    // Qt's first: a translator installed later is asked first, so the
    // program's own texts win where both translate one.
    InstallQtTranslation(app);
    std::unique_ptr<QTranslator> translator = LoadTranslation(language);
    if (!translator)
        return QString();
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
    return language;
}
