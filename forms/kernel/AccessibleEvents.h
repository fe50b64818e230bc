#pragma once

class QString;
class QWidget;

namespace forms {

// Tells a screen reader `text` without moving the focus or changing what the
// window shows: a result, the start of a long calculation, its cancel. Spoken
// as a notification of `near`'s window. Does nothing before `near` is shown.
void Announce(QWidget& near, const QString& text);

} // namespace forms
