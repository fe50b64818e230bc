// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace forms {

// The program's entry on the taskbar or dock, as far as it can show progress:
// the Update signal of com.canonical.Unity.LauncherEntry, which KDE Plasma,
// Ubuntu's dock and others listen for. It is a broadcast that nobody has to
// answer, so without a session bus, or without a shell that listens, nothing
// happens and nothing waits.
class LauncherEntry {
public:
    // For the desktop entry of this program (QGuiApplication::desktopFileName,
    // "ackermann" for ackermann.desktop) on the session bus, taken at the
    // first update. Does nothing when the program has no desktop file name.
    LauncherEntry();
    // For the desktop entry `desktopId` on `bus`.
    LauncherEntry(const QString& desktopId, const QDBusConnection& bus);
    // Hides the progress it showed.
    ~LauncherEntry();

    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Shows `fraction` (0 to 1) as the entry's progress.
    void ShowProgress(double fraction);
    // Hides the progress again, if it showed any.
    void HideProgress();

    // "application://ackermann.desktop" for "ackermann".
    static QString AppUri(const QString& desktopId);
    // Where the signals come from: a path of the entry's own, though a shell
    // knows the entry by the URI the signal carries, not by the path.
    static QString ObjectPath(const QString& desktopId);
    static QString Interface();

private:
    LauncherEntry(const QString& desktopId, std::optional<QDBusConnection> bus);
    void Send(const QVariantMap& properties);

    QString appUri_;
    QString path_;
    std::optional<QDBusConnection> bus_;
    bool shown_ = false;
};

} // namespace forms
