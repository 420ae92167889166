// SPDX-License-Identifier: GPL-3.0-or-later
// Every text that the code marks for translation has a finished translation
// in each translations/hid-varnok_<language>.ts. The check runs the update
// script, as a developer would, on copies of the files in a temporary
// directory, and lists each text that comes out unfinished.
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(HIDVARNOK_SOURCE_DIR);

// "context: text" of each message without a finished translation.
QStringList Unfinished(const QString& tsFile)
{
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << tsFile.toStdString();
        return {};
    }
    QStringList missing;
    QString context;
    QString source;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            const bool unfinished = !xml.attributes().value(QLatin1String("type")).isEmpty();
            // A plural text holds its forms as child elements.
            if (xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().isEmpty() || unfinished)
                missing << context + QStringLiteral(": \"") + source + QLatin1Char('"');
        }
    }
    EXPECT_FALSE(xml.hasError()) << tsFile.toStdString() << ": " << xml.errorString().toStdString();
    return missing;
}

TEST(Translations, EveryTextHasAFinishedTranslation)
{
    hidvarnok::test::TempDir dir;
    const QString copies = QString::fromStdString(dir.Path().string());
    const QStringList files =
        QDir(kSourceDir + QStringLiteral("/translations")).entryList({QStringLiteral("hid-varnok_*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no translations/hid-varnok_*.ts";
    for (const QString& name : files)
        ASSERT_TRUE(
            QFile::copy(kSourceDir + QStringLiteral("/translations/") + name, copies + QLatin1Char('/') + name));

    QProcess update;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HIDVARNOK_TS_DIR"), copies);
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(HIDVARNOK_LUPDATE));
    update.setProcessEnvironment(environment);
    update.setProcessChannelMode(QProcess::ForwardedChannels);
    update.start(kSourceDir + QStringLiteral("/scripts/update-translations.sh"), {});
    ASSERT_TRUE(update.waitForFinished(120000));
    ASSERT_EQ(update.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(update.exitCode(), 0) << "scripts/update-translations.sh failed";

    for (const QString& name : files) {
        const QStringList missing = Unfinished(copies + QLatin1Char('/') + name);
        EXPECT_TRUE(missing.isEmpty()) << "translations/" << name.toStdString() << " has no finished translation of "
                                       << missing.size() << " text(s); run scripts/update-translations.sh and "
                                       << "translate them:\n  " << missing.join(QStringLiteral("\n  ")).toStdString();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
