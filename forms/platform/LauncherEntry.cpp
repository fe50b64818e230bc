// SPDX-License-Identifier: MIT
#include "forms/platform/LauncherEntry.h"

#include <QDBusMessage>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace forms {

namespace {

// Keys of the signal's property map.
const QString kProgress = QStringLiteral("progress");
const QString kProgressVisible = QStringLiteral("progress-visible");

} // namespace

LauncherEntry::LauncherEntry() : LauncherEntry(QGuiApplication::desktopFileName(), std::nullopt) {}

LauncherEntry::LauncherEntry(const QString& desktopId, const QDBusConnection& bus)
    : LauncherEntry(desktopId, std::optional<QDBusConnection>(bus)) {}

LauncherEntry::LauncherEntry(const QString& desktopId, std::optional<QDBusConnection> bus) : bus_(std::move(bus)) {
    if (desktopId.isEmpty()) return;
    appUri_ = AppUri(desktopId);
    path_ = ObjectPath(desktopId);
}

LauncherEntry::~LauncherEntry() { HideProgress(); }

QString LauncherEntry::AppUri(const QString& desktopId) {
    return QStringLiteral("application://") + desktopId + QStringLiteral(".desktop");
}

QString LauncherEntry::ObjectPath(const QString& desktopId) {
    // A path element may hold only letters, digits and underscores.
    QString element;
    for (const QChar c : desktopId) element += c.isLetterOrNumber() && c.unicode() < 128 ? c : QChar(u'_');
    return QStringLiteral("/com/canonical/unity/launcherentry/") + element;
}

QString LauncherEntry::Interface() { return QStringLiteral("com.canonical.Unity.LauncherEntry"); }

void LauncherEntry::ShowProgress(double fraction) {
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    Send({{kProgress, clamped}, {kProgressVisible, true}});
    shown_ = true;
}

void LauncherEntry::HideProgress() {
    if (!shown_) return;
    Send({{kProgress, 0.0}, {kProgressVisible, false}});
    shown_ = false;
}

void LauncherEntry::Send(const QVariantMap& properties) {
    if (appUri_.isEmpty()) return;
    // Qt's one connection to the session bus, which its accessibility bridge
    // has mostly opened at start already; a bus that never answers was given
    // up before Qt started (SessionBusProbe.h), so this never waits on one.
    if (!bus_) bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(path_, Interface(), QStringLiteral("Update"));
    signal << appUri_ << properties;
    bus_->send(signal);
}

} // namespace forms
