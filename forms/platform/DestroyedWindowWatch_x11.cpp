// SPDX-License-Identifier: MIT
#include "forms/platform/DestroyedWindowWatch.h"

#include <QTimer>
#include <QWidget>

#include <xcb/xproto.h>

namespace forms {

// Watches the raw XCB events for the main window's destruction, closes its widget in answer, and
// keeps the lost id so that later X errors naming it stop here.
bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masks off the SendEvent flag; a remaining 0 means an error.
    const auto kind = static_cast<std::uint8_t>(event->response_type & 0x7f);
    if (kind == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        QWidget* main = mainWindow_();
        if (main != nullptr && main->internalWinId() == destroyed->window) {
            goneWindow_ = destroyed->window;
            // Deferred until the filter has returned, and dropped if the widget is deleted first.
            QTimer::singleShot(0, main, &QWidget::close);
        }
    } else if (kind == 0 && goneWindow_ != 0) {
        return reinterpret_cast<const xcb_generic_error_t*>(event)->resource_id == goneWindow_;
    }
    return false;
}

} // namespace forms
