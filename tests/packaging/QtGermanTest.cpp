// SPDX-License-Identifier: MIT
#include "forms/platform/QtGerman.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

namespace {

// Checks that InstallQtGermanTranslations turns Qt's own texts German whatever the locale, and
// leaves them as they were when the catalogue is missing or damaged. main sets up French
// surroundings and the one application object; the fixture clears that object's translators around
// each test, and the tests install into it and look texts up through it. German expectations rest
// on the qtbase_de.qm in Qt's translations directory, while the failure cases use temporary
// directories of their own.
QString QtGermanCatalogue() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_de.qm"));
}

// Asks the installed translators; when none knows the pair of context and source, the source text
// itself comes back.
QString Translate(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

// Takes its text by value, so the removal works on a copy: "&OK" gives "OK".
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// Every test starts with no translator installed: they are the application's
// children, and deleting one uninstalls it.
class QtGermanTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveTranslators(); }
    void TearDown() override { RemoveTranslators(); }

    // Deletes over the list that findChildren returned, so the application's shrinking list of
    // children does not disturb the loop.
    static void RemoveTranslators() { qDeleteAll(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)); }

    static qsizetype InstalledTranslators() {
        return qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly).size();
    }

    static void SkipWithoutCatalogue() {
        if (!QFile::exists(QtGermanCatalogue())) {
            GTEST_SKIP() << QtGermanCatalogue().toStdString() << " is missing (qt6-translations-l10n)";
        }
    }
};

// One lookup and its result. Context and source form the key together, and the source keeps its
// ampersand: "Cu&t", not "Cut".
struct Text {
    const char* context;
    const char* source;
    const char* german;
};

// The user's locale is French here (see main).
TEST_F(QtGermanTest, QtTextsAreGermanWhateverTheLocale) {
    SkipWithoutCatalogue();
    ASSERT_TRUE(InstallQtGermanTranslations(*qApp));
    // Counts only direct children of the application, so this also holds the translator to the
    // parent that RemoveTranslators relies on.
    EXPECT_EQ(InstalledTranslators(), 1);

    const Text texts[] = {
        {"QLineEdit", "&Undo", "&Rückgängig"},
        {"QLineEdit", "&Redo", "Wieder&herstellen"},
        {"QLineEdit", "Cu&t", "&Ausschneiden"},
        {"QLineEdit", "&Copy", "&Kopieren"},
        {"QLineEdit", "&Paste", "Einf&ügen"},
        {"QLineEdit", "Delete", "Löschen"},
        {"QLineEdit", "Select All", "Alles auswählen"},
        // The error box's only button: "OK" in German as well, under the
        // generic and the GNOME platform theme.
        {"QPlatformTheme", "OK", "OK"},
        {"QGnomeTheme", "&OK", "&OK"},
        {"QPlatformTheme", "Cancel", "Abbrechen"},
    };
    for (const Text& text : texts) {
        EXPECT_EQ(Translate(text.context, text.source), QString::fromUtf8(text.german))
            << text.context << " / " << text.source;
    }
}

TEST_F(QtGermanTest, TextFieldContextMenuIsGerman) {
    SkipWithoutCatalogue();
    ASSERT_TRUE(InstallQtGermanTranslations(*qApp));

    QLineEdit field(QStringLiteral("n"));
    // The caller owns the menu. Declared after the field, it is destroyed first, before the field
    // could delete it as a child.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // Shortcuts follow a tab and are not translated text.
            entries << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    const QStringList expected = {
        QStringLiteral("&Rückgängig"),     QStringLiteral("Wieder&herstellen"), QStringLiteral("&Ausschneiden"),
        QStringLiteral("&Kopieren"),       QStringLiteral("Einf&ügen"),         QStringLiteral("Löschen"),
        QStringLiteral("Alles auswählen"),
    };
    // Comparing whole lists checks the order and number of the entries too, ampersands included.
    EXPECT_EQ(entries, expected);
}

TEST_F(QtGermanTest, ErrorBoxButtonStaysOk) {
    SkipWithoutCatalogue();
    ASSERT_TRUE(InstallQtGermanTranslations(*qApp));

    // The error box's button, as Qt names it in every dialog.
    const QDialogButtonBox buttons(QDialogButtonBox::Ok);
    ASSERT_NE(buttons.button(QDialogButtonBox::Ok), nullptr);
    // Platform themes may give "OK" or "&OK"; without the mnemonic both pass.
    EXPECT_EQ(WithoutMnemonic(buttons.button(QDialogButtonBox::Ok)->text()), QStringLiteral("OK"));
}

TEST_F(QtGermanTest, MissingCatalogueInstallsNothing) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());

    EXPECT_FALSE(InstallQtGermanTranslations(*qApp, empty.path()));
    EXPECT_EQ(InstalledTranslators(), 0);
    EXPECT_EQ(Translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

TEST_F(QtGermanTest, DamagedCatalogueInstallsNothing) {
    const QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile damaged(directory.filePath(QStringLiteral("qtbase_de.qm")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("this is no translation catalogue"));
    // Closing flushes the bytes to disk before the catalogue is read.
    damaged.close();

    // The file exists under the expected name here, so it is its content that must be refused.
    EXPECT_FALSE(InstallQtGermanTranslations(*qApp, directory.path()));
    EXPECT_EQ(InstalledTranslators(), 0);
    EXPECT_EQ(Translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

TEST_F(QtGermanTest, CatalogueInAnotherDirectoryIsUsed) {
    SkipWithoutCatalogue();
    const QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ASSERT_TRUE(QFile::copy(QtGermanCatalogue(), directory.filePath(QStringLiteral("qtbase_de.qm"))));

    EXPECT_TRUE(InstallQtGermanTranslations(*qApp, directory.path()));
    EXPECT_EQ(Translate("QLineEdit", "&Undo"), QStringLiteral("&Rückgängig"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A French user: German must come from the program, not from the
    // environment that Qt reads the system locale from, nor from the default
    // locale.
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANG", "fr_FR.UTF-8");
    qputenv("LANGUAGE", "fr");
    // A platform chosen by the caller stays; only an unset or empty variable becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Built after the variables and default locale are set, because Qt picks its platform plugin
    // during construction. It must outlive the tests, which reach it through qApp.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
