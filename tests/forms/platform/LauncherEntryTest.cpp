// SPDX-License-Identifier: MIT
#include "forms/platform/LauncherEntry.h"
#include "tests/support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using forms::LauncherEntry;

// One Update signal as a shell receives it.
struct Update {
    // The object path the signal was sent from. The tests expect it to end in the desktop name
    // with its dots turned into underscores, as in de_example_Rechner.
    QString path;
    QString appUri;
    QVariantMap properties;
};

// Listens on the bus for every Update of the launcher entry interface, from
// anyone.
class Listener : public QObject {
    Q_OBJECT

public:
    explicit Listener(const QDBusConnection& bus) : bus_(bus) {
        // The empty service and path match every sender and object, so a signal from an unexpected
        // place is recorded too. The outcome is kept for SetUp to check, because without the
        // subscription the tests would only see waits run out.
        connected = bus_.connect(QString(), QString(), LauncherEntry::Interface(), QStringLiteral("Update"), this,
                                 SLOT(Receive(QDBusMessage)));
    }

    // Waits until `count` updates have come.
    bool WaitFor(std::size_t count) {
        // Waiting runs the event loop, which is what lets Receive be called. More updates than
        // asked for also end the wait, so the tests compare the exact number afterwards. After ten
        // seconds it gives up and returns false.
        return QTest::qWaitFor([&] { return updates.size() >= count; }, 10'000);
    }

    bool connected = false;
    std::vector<Update> updates;
    // One entry for each signal, even one that Receive then drops for its number of arguments.
    // Indexes match those of updates only as long as none is dropped.
    QStringList signatures;

private slots:
    void Receive(const QDBusMessage& message) {
        signatures << message.signature();
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 2) return;
        // Qt hands over a dictionary inside a message still packed as a QDBusArgument, so it has
        // to be unpacked into a map here.
        updates.push_back(
            {message.path(), arguments[0].toString(), qdbus_cast<QVariantMap>(arguments[1].value<QDBusArgument>())});
    }

private:
    QDBusConnection bus_;
};

// Each test gets a bus of its own with two separate connections, so that what the listener records
// has really travelled over the bus.
class LauncherEntryOnABus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
        sender = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.Address(), "sender"));
        listening = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.Address(), "listener"));
        ASSERT_TRUE(sender->isConnected()) << sender->lastError().message().toStdString();
        ASSERT_TRUE(listening->isConnected()) << listening->lastError().message().toStdString();
        listener = std::make_unique<Listener>(*listening);
        ASSERT_TRUE(listener->connected);
    }
    void TearDown() override {
        // The listener goes first, while its connection is still open. The names are then
        // released, so that the next test's connectToBus opens new connections to its own bus
        // instead of finding these.
        listener.reset();
        QDBusConnection::disconnectFromBus("sender");
        QDBusConnection::disconnectFromBus("listener");
    }

    // Declared first and so destroyed last, after everything that uses it.
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> sender;
    std::unique_ptr<QDBusConnection> listening;
    std::unique_ptr<Listener> listener;
};

TEST_F(LauncherEntryOnABus, ShowsProgressForItsDesktopEntryAndHidesItAtTheEnd) {
    {
        LauncherEntry entry(QStringLiteral("de.example.Rechner"), *sender);
        entry.ShowProgress(0.25);
        entry.ShowProgress(0.5);
        // Out of range: as far as the bar goes, and no further.
        entry.ShowProgress(1.7);
        // Not a number counts as no progress, but the bar stays visible: the fourth update
        // expected is 0.0 and true.
        entry.ShowProgress(std::numeric_limits<double>::quiet_NaN());
    } // the end of the entry hides what it showed
    // Four calls and the hiding at the end make five. They come from one connection and so arrive
    // in the order sent, which lets the loop compare by index.
    ASSERT_TRUE(listener->WaitFor(5));
    ASSERT_EQ(listener->updates.size(), 5u);

    const std::vector<std::pair<double, bool>> expected = {
        {0.25, true}, {0.5, true}, {1.0, true}, {0.0, true}, {0.0, false}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Update& update = listener->updates[i];
        EXPECT_EQ(listener->signatures[static_cast<qsizetype>(i)], "sa{sv}");
        EXPECT_EQ(update.appUri, "application://de.example.Rechner.desktop");
        EXPECT_EQ(update.path, "/com/canonical/unity/launcherentry/de_example_Rechner");
        ASSERT_TRUE(update.properties.contains("progress"));
        ASSERT_TRUE(update.properties.contains("progress-visible"));
        EXPECT_EQ(update.properties["progress"].metaType(), QMetaType::fromType<double>());
        EXPECT_EQ(update.properties["progress-visible"].metaType(), QMetaType::fromType<bool>());
        EXPECT_DOUBLE_EQ(update.properties["progress"].toDouble(), expected[i].first);
        EXPECT_EQ(update.properties["progress-visible"].toBool(), expected[i].second);
    }
}

TEST_F(LauncherEntryOnABus, SaysNothingWithoutDesktopEntryOrWithNothingShown) {
    {
        LauncherEntry nameless(QString(), *sender);
        nameless.ShowProgress(0.5);
        nameless.HideProgress();
        LauncherEntry idle(QStringLiteral("de.example.Idle"), *sender);
        idle.HideProgress(); // nothing was shown, so nothing to hide
    }
    // A signal sent after them arrives after anything they might have sent.
    {
        LauncherEntry marker(QStringLiteral("de.example.Marker"), *sender);
        marker.ShowProgress(0.5);
        marker.HideProgress();
        marker.HideProgress(); // once hidden, it stays quiet
    }
    ASSERT_TRUE(listener->WaitFor(2));
    // WaitFor returns as soon as two updates are there. The extra time lets a surplus third one
    // arrive and fail the count.
    QTest::qWait(100);
    ASSERT_EQ(listener->updates.size(), 2u);
    for (const Update& update : listener->updates) EXPECT_EQ(update.appUri, "application://de.example.Marker.desktop");
}

TEST_F(LauncherEntryOnABus, OfTheProgramUsesItsDesktopFileNameAndTheSessionBus) {
    // Set before the entry exists, as it is given no connection and has to find this bus by
    // itself.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    const QString before = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("de.example.Programm"));
    {
        LauncherEntry entry;
        entry.ShowProgress(0.125);
    }
    // Put back before the first ASSERT, which could leave the test early and let the name leak
    // into later tests.
    QGuiApplication::setDesktopFileName(before);
    ASSERT_TRUE(listener->WaitFor(2));
    EXPECT_EQ(listener->updates[0].appUri, "application://de.example.Programm.desktop");
    EXPECT_DOUBLE_EQ(listener->updates[0].properties["progress"].toDouble(), 0.125);
    // The second update comes from the entry's destructor.
    EXPECT_FALSE(listener->updates[1].properties["progress-visible"].toBool());
}

// An entry whose bus cannot be reached shows nothing anywhere, and takes no
// connection of the program's with it: a marker sent afterwards on the bus
// that works arrives alone.
TEST_F(LauncherEntryOnABus, WithoutABusNothingReachesTheBus) {
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
    ASSERT_FALSE(none.isConnected());
    {
        LauncherEntry entry(QStringLiteral("de.example.Rechner"), none);
        entry.ShowProgress(0.5);
        entry.HideProgress();
        entry.ShowProgress(0.75);
    } // and its end hides nothing either
    QDBusConnection::disconnectFromBus("none");
    {
        LauncherEntry marker(QStringLiteral("de.example.Marker"), *sender);
        marker.ShowProgress(0.5);
    }
    // The marker's two updates are its 0.5 and the hiding when it ends.
    ASSERT_TRUE(listener->WaitFor(2));
    QTest::qWait(100);
    ASSERT_EQ(listener->updates.size(), 2u);
    for (const Update& update : listener->updates) EXPECT_EQ(update.appUri, "application://de.example.Marker.desktop");
    EXPECT_TRUE(sender->isConnected());
}

} // namespace

#include "LauncherEntryTest.moc"
