// SPDX-License-Identifier: MIT
#include "forms/accessible/RunningStatus.h"

#include <QAccessible>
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

} // namespace

RunningStatus::RunningStatus(QWidget& window) : window_(&window) {
    window.setProperty(kStatus, QStringLiteral("Berechnung läuft; Esc bricht ab"));
    TellBusy(&window);
}

RunningStatus::~RunningStatus() {
    if (window_ == nullptr) return;
    window_->setProperty(kStatus, QVariant());
    TellBusy(window_);
}

void RunningStatus::Show(const QString& status) {
    if (window_ == nullptr || status.isEmpty()) return;
    if (shown_.isValid() && shown_.elapsed() < kRefreshMilliseconds) return;
    window_->setProperty(kStatus, status);
    shown_.start();
}

QString RunningStatusOf(const QWidget& widget) {
    const QWidget* window = widget.window();
    return window != nullptr ? window->property(kStatus).toString() : QString();
}

} // namespace forms
