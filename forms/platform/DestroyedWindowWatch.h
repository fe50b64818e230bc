// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

class QWidget;

namespace forms {

// Another X client may destroy the main window (xdotool windowclose, a task
// manager's kill); Qt takes no notice of that. It then counts as closing the
// window. The requests Qt still makes for the window that is gone fail, as
// expected, and are not reported. Only X11 has this; elsewhere the watch
// sees no event of its kind and does nothing.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    explicit DestroyedWindowWatch(QWidget* (*mainWindow)()) : mainWindow_(mainWindow) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QWidget* (*mainWindow_)();
    std::uint32_t goneWindow_ = 0;
};

} // namespace forms
