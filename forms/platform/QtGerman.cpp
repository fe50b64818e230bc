// SPDX-License-Identifier: MIT
#include "forms/platform/QtGerman.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <memory>

bool InstallQtGermanTranslations(QCoreApplication& app) {
    return InstallQtGermanTranslations(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool InstallQtGermanTranslations(QCoreApplication& app, const QString& directory) {
    // The file is named rather than chosen through a QLocale: the user's
    // locale must not pick the language. qtbase alone holds every widget
    // text the program shows.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_de.qm"), directory)) {
        return false;
    }
    translator->setParent(&app);
    if (!QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator.release();
    return true;
}
