#include "forms/kernel/AccessibleEvents.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace forms {

namespace {

// A notification on the accessibility bus that holds the last announcement.
// Before Qt 6.8, which brings an announcement event, readers speak it as it
// shows. A plain object of the window, no widget: nothing on the screen
// changes for it.
class Announcer : public QObject {
public:
    explicit Announcer(QWidget* window) : QObject(window) {}

    QString text;
};

class AnnouncerInterface : public QAccessibleObject {
public:
    explicit AnnouncerInterface(Announcer* announcer) : QAccessibleObject(announcer) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<Announcer*>(object())->text : QString();
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(object()->parent()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
};

QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    auto* announcer = dynamic_cast<Announcer*>(object);
    return announcer != nullptr ? new AnnouncerInterface(announcer) : nullptr;
}

} // namespace

void Announce(QWidget& near, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
    QWidget* window = near.window();
    if (window == nullptr || !window->isVisible() || text.isEmpty()) return;
    // Without a meta-object of its own, it is told from other children by its type.
    Announcer* announcer = nullptr;
    for (QObject* child : window->children()) {
        if (announcer == nullptr) announcer = dynamic_cast<Announcer*>(child);
    }
    if (announcer == nullptr) announcer = new Announcer(window);
    announcer->text = text;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt's own announcement (AT-SPI object:announcement), which readers
    // speak politely, after what they are saying.
    QAccessibleAnnouncementEvent announcement(announcer, text);
    QAccessible::updateAccessibility(&announcement);
#else
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void RenewAccessibleInterface(QWidget* widget) {
    // Asking makes one when there is none; either way the next one asked for
    // comes from the factories as things are now.
    if (QAccessibleInterface* stale = QAccessible::queryAccessibleInterface(widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(stale));
    }
}

} // namespace forms
