// SPDX-License-Identifier: MIT
#include "forms/accessible/RunningStatus.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace forms {

namespace {

// Kept on the window itself, which no accessibility event follows.
constexpr const char* kStatus = "RunningStatus";

void TellBusy(QWidget* window) {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
}

// The focused control is told as focused again, where it already is, so that
// a screen reader that keeps what it read of it (Orca 45 and later, through
// the AT-SPI library's cache, which only events renew) reads its description
// anew when asked: Orca takes focus on the object it already has as nothing
// to say, where an event of the description's change would be spoken.
void TellFocusAgain(QWidget* window) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused->window() != window) return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace

RunningStatus::RunningStatus(QWidget& window) : window_(&window) {
    window.setProperty(kStatus, QStringLiteral("Berechnung läuft; Esc bricht ab"));
    TellBusy(&window);
}

RunningStatus::~RunningStatus() {
    if (window_ == nullptr) return;
    window_->setProperty(kStatus, QVariant());
    TellBusy(window_);
    TellFocusAgain(window_);
}

void RunningStatus::Show(const QString& status) {
    if (window_ == nullptr || status.isEmpty()) return;
    if (shown_.isValid() && shown_.elapsed() < kRefreshMilliseconds) return;
    const bool changed = window_->property(kStatus).toString() != status;
    window_->setProperty(kStatus, status);
    shown_.start();
    if (changed) TellFocusAgain(window_);
}

QString RunningStatusOf(const QWidget& widget) {
    const QWidget* window = widget.window();
    return window != nullptr ? window->property(kStatus).toString() : QString();
}

} // namespace forms
