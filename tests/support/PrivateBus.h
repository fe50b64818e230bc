// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the test's own: a dbus-daemon that lives as long as the
// object, so that what the program says on the bus reaches nobody else and
// nothing from outside disturbs it.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.start(QIODevice::ReadOnly);
        if (!daemon_.waitForStarted(10'000)) {
            error_ = QStringLiteral("dbus-daemon does not start (scripts/deps.sh test installs it): ") +
                     daemon_.errorString();
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10'000)) {}
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) error_ = QStringLiteral("dbus-daemon printed no address");
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5'000)) daemon_.kill();
        daemon_.waitForFinished(5'000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus's address, empty when it did not start.
    const QString& Address() const { return address_; }
    // Why it did not start.
    const QString& Error() const { return error_; }

private:
    QProcess daemon_;
    QString address_;
    QString error_;
};
