// SPDX-License-Identifier: MIT
#include "forms/kernel/AccessibleEvents.h"

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace forms {

Announcer::Announcer(QWidget* window) : QObject(window) {}

void Announce(QWidget& near, const QString& text) {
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
