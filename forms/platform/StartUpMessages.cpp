// SPDX-License-Identifier: MIT
#include "forms/platform/StartUpMessages.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace forms {

namespace {

// Debian's packages of the platform plugins that do not come with Qt's GUI
// library itself, by the start of the plugin's name.
struct PluginPackage {
    const char* plugin;
    const char* package;
};
constexpr PluginPackage kPluginPackages[] = {
    {"wayland", "qt6-wayland"},
};

const char* PackageOf(const QString& plugin) {
    for (const PluginPackage& known : kPluginPackages) {
        if (plugin.startsWith(QLatin1String(known.plugin))) return known.package;
    }
    return nullptr;
}

void WriteLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

QString MissingPluginAdvice(const QStringList& messages) {
    static const QRegularExpression missing(QStringLiteral(R"re(Could not find the Qt platform plugin "([^"]*)")re"));
    for (const QString& message : messages) {
        const QRegularExpressionMatch match = missing.match(message);
        if (!match.hasMatch()) continue;
        const QString plugin = match.captured(1);
        const QString around = QStringLiteral("oder das Programm mit QT_QPA_PLATFORM=xcb unter X11 starten.");
        if (const char* package = PackageOf(plugin)) {
            return QStringLiteral("Qt fehlt das Plattform-Plugin „%1“: das Debian-Paket %2 installieren ")
                       .arg(plugin, QLatin1String(package)) +
                   around;
        }
        return QStringLiteral("Qt hat kein Plattform-Plugin „%1“: QT_QPA_PLATFORM berichtigen ").arg(plugin) + around;
    }
    return {};
}

StartUpMessages::StartUpMessages() { previous_ = qInstallMessageHandler(&StartUpMessages::Hold); }

StartUpMessages::~StartUpMessages() {
    qInstallMessageHandler(previous_);
    for (const Held& held : held_) PassOn(held);
    held_.clear();
}

void StartUpMessages::PassOn(const Held& held) {
    const QMessageLogContext context(held.file, held.line, held.function, held.category);
    previous_(held.type, context, held.message);
}

void StartUpMessages::Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    held_.push_back({type, context.file, context.line, context.function, context.category, message});
    if (type == QtFatalMsg) EndForFailedStart();
}

// Qt's message handler only writes a message, of any type; ending the
// process after a fatal one is Qt's, after the handler returns.
void StartUpMessages::EndForFailedStart() {
    WriteLine(QStringLiteral("Das Programm braucht eine grafische Sitzung, kann aber keine Anzeige öffnen."));
    std::fflush(stderr);
    QStringList messages;
    for (const Held& held : held_) {
        PassOn(held);
        messages.push_back(held.message);
    }
    std::fflush(stderr);
    if (const QString advice = MissingPluginAdvice(messages); !advice.isEmpty()) WriteLine(advice);
    std::fflush(stderr);
    std::_Exit(1);
}

namespace {

QtMessageHandler beforeTheDisplayWatch = nullptr;

void WatchForTheDisplayGoing(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsBrokenDisplayConnection(message)) {
        WriteLine(QStringLiteral("Die Verbindung zur Anzeige (X11) ist abgebrochen: Das Programm endet."));
        std::fflush(stderr);
    }
    beforeTheDisplayWatch(type, context, message);
}

} // namespace

// Qt 6.4 writes "The X11 connection broke (error 1). Did the X11 server
// die?", Qt 6.8 "The X11 connection broke: I/O error (code 1)".
bool IsBrokenDisplayConnection(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void SayInGermanWhenTheDisplayGoes() {
    if (beforeTheDisplayWatch != nullptr) return;
    beforeTheDisplayWatch = qInstallMessageHandler(&WatchForTheDisplayGoing);
}

} // namespace forms
