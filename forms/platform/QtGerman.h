// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;
class QString;

// The interface is German whatever the user's locale, so Qt's own texts that
// a user meets (a text field's context menu, standard dialog buttons) must
// be German too. These load Qt's German catalogue into app, which owns it.
// They return whether it was installed; when the catalogue is missing or
// unreadable nothing is installed and Qt keeps its English texts.

// Looks in Qt's translations directory (Debian: qt6-translations-l10n).
[[nodiscard]] bool InstallQtGermanTranslations(QCoreApplication& app);

// Looks in directory instead.
[[nodiscard]] bool InstallQtGermanTranslations(QCoreApplication& app, const QString& directory);
