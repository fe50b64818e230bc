// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace forms {

// A notification on the accessibility bus that holds the last announcement of
// its window (accessible/ gives it its interface). Before Qt 6.8, which brings
// an announcement event, readers speak it as it shows. A plain object of the
// window, no widget: nothing on the screen changes for it.
class Announcer : public QObject {
public:
    explicit Announcer(QWidget* window);

    QString text;
};

// Tells a screen reader `text` without moving the focus or changing what the
// window shows: a result, the start of a long calculation, its cancel. Spoken
// as a notification of `near`'s window. Does nothing before `near` is shown.
void Announce(QWidget& near, const QString& text);

// Qt keeps the first interface it makes for an object, and may make one for
// an event sent before the object has its place (Qt 6.8 does so when the
// title of a widget not yet in a window changes): the form calls this for
// the widget that holds its controls once it holds them, so that a reader
// gets the interface of that place.
void RenewAccessibleInterface(QWidget* widget);

} // namespace forms
