// SPDX-License-Identifier: MIT
// The files that describe the program to the desktop and to Debian agree
// with each other and with the program: one application id, one version, one
// release date.

#include "app/Program.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

const QString kPackaging = QStringLiteral(AH_PACKAGING_DIRECTORY);
const QString kAppId = QStringLiteral(AH_APP_ID);
const QString kPackage = QStringLiteral(AH_PACKAGE_NAME);
const QString kVersion = QStringLiteral(AH_VERSION);

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll());
}

// The keys of the desktop entry's [Desktop Entry] group.
QMap<QString, QString> DesktopEntry() {
    QMap<QString, QString> keys;
    for (const QString& line :
         ReadText(kPackaging + QLatin1Char('/') + kAppId + QStringLiteral(".desktop")).split('\n')) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// What the metainfo file says, by element path ("component/id"): an
// element's own text, attributes as "path@name"; of an element that occurs
// more than once, the first; translations left out.
QMap<QString, QString> Metainfo() {
    QMap<QString, QString> values;
    QXmlStreamReader xml(ReadText(kPackaging + QLatin1Char('/') + kAppId + QStringLiteral(".metainfo.xml")));
    QStringList path;
    QStringList texts;
    QList<bool> translated;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            texts << QString();
            translated << xml.attributes().hasAttribute(QStringLiteral("xml:lang"));
            const QString at = path.join(QLatin1Char('/'));
            for (const auto& attribute : xml.attributes()) {
                const QString key = at + QLatin1Char('@') + attribute.qualifiedName().toString();
                if (!values.contains(key)) values.insert(key, attribute.value().toString());
            }
        } else if (xml.isCharacters() && !texts.isEmpty()) {
            texts.last() += xml.text();
        } else if (xml.isEndElement()) {
            const QString at = path.join(QLatin1Char('/'));
            if (!translated.last() && !values.contains(at)) values.insert(at, texts.last().trimmed());
            path.removeLast();
            texts.removeLast();
            translated.removeLast();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return values;
}

// The newest entry of the Debian changelog: its version and its date.
struct ChangelogEntry {
    QString version;
    QDate date;
};

ChangelogEntry NewestChangelogEntry() {
    const QString text = ReadText(kPackaging + QStringLiteral("/changelog"));
    const auto heading = QRegularExpression(QStringLiteral("^(\\S+) \\(([^)]+)\\) ")).match(text);
    const auto trailer =
        QRegularExpression(QStringLiteral("^ -- .+ <[^>]+>  (.+)$"), QRegularExpression::MultilineOption).match(text);
    EXPECT_TRUE(heading.hasMatch());
    EXPECT_TRUE(trailer.hasMatch());
    EXPECT_EQ(heading.captured(1), kPackage);
    return {heading.captured(2), QDateTime::fromString(trailer.captured(1), Qt::RFC2822Date).date()};
}

TEST(ApplicationIdTest, TheProgramGivesQtTheId) {
    // What the program's start hands the application object, which tells Qt.
    EXPECT_EQ(app::Program().desktopFileName, kAppId);
}

TEST(ApplicationIdTest, DesktopEntryStartsTheProgramWithTheIdsIcon) {
    const QMap<QString, QString> entry = DesktopEntry();
    ASSERT_FALSE(entry.isEmpty()) << "no desktop entry named " << kAppId.toStdString();
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), kAppId);
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), kPackage);
    // Under X11, docks match the window by WM_CLASS, which Qt takes from the
    // executable's name.
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), kPackage);
}

TEST(ApplicationIdTest, MetainfoNamesTheIdTheEntryAndTheProgram) {
    const QMap<QString, QString> metainfo = Metainfo();
    EXPECT_EQ(metainfo.value(QStringLiteral("component/id")), kAppId);
    EXPECT_EQ(metainfo.value(QStringLiteral("component/launchable")), kAppId + QStringLiteral(".desktop"));
    EXPECT_EQ(metainfo.value(QStringLiteral("component/provides/binary")), kPackage);
}

TEST(ReleaseTest, MetainfoChangelogAndManualPagesNameTheSameRelease) {
    const QMap<QString, QString> metainfo = Metainfo();
    const ChangelogEntry newest = NewestChangelogEntry();
    ASSERT_TRUE(newest.date.isValid());
    EXPECT_EQ(newest.version, kVersion);
    EXPECT_EQ(metainfo.value(QStringLiteral("component/releases/release@version")), kVersion);
    EXPECT_EQ(metainfo.value(QStringLiteral("component/releases/release@date")), newest.date.toString(Qt::ISODate));

    for (const QString& page : {QStringLiteral("man/"), QStringLiteral("man/de/")}) {
        SCOPED_TRACE(page.toStdString());
        const auto th = QRegularExpression(QStringLiteral("^\\.TH (\\S+) 1 (\\S+) \"Ackermann und Hofstadter (\\S+)\""),
                                           QRegularExpression::MultilineOption)
                            .match(ReadText(kPackaging + QLatin1Char('/') + page + kPackage + QStringLiteral(".1")));
        ASSERT_TRUE(th.hasMatch());
        EXPECT_EQ(th.captured(1), kPackage.toUpper());
        EXPECT_EQ(th.captured(2), newest.date.toString(Qt::ISODate));
        EXPECT_EQ(th.captured(3), kVersion);
    }
}

TEST(LicenceTest, MetainfoDeclaresTheLicenceOfTheTree) {
    EXPECT_TRUE(ReadText(QStringLiteral(AH_SOURCE_DIRECTORY "/LICENSE")).startsWith(QStringLiteral("MIT License\n")));
    EXPECT_EQ(Metainfo().value(QStringLiteral("component/project_license")), QStringLiteral("MIT"));
    // Debian's name for the same licence, for everything but the metadata.
    EXPECT_TRUE(ReadText(kPackaging + QStringLiteral("/copyright"))
                    .contains(QStringLiteral("\nFiles: *\nCopyright: 2026 The Ackermann und Hofstadter developers\n"
                                             "License: Expat\n")));
}

} // namespace
