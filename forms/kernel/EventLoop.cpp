// SPDX-License-Identifier: MIT
#include "forms/kernel/EventLoop.h"

#include "forms/kernel/Exceptions.h"

#include <QWidget>

namespace forms {

EventLoop::EventLoop(int& argc, char** argv, QWidget* (*mainWindow)())
    : QApplication(argc, argv), mainWindow_(mainWindow), destroyedWindowWatch_(mainWindow) {
    installNativeEventFilter(&destroyedWindowWatch_);
}

bool EventLoop::notify(QObject* receiver, QEvent* event) {
    try {
        const bool handled = QApplication::notify(receiver, event);
        // The window has answered by now, so one that refuses to close keeps
        // the program running.
        if (event->type() == QEvent::Close && event->isAccepted() && receiver == static_cast<QObject*>(mainWindow_())) {
            QCoreApplication::quit();
        }
        return handled;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

} // namespace forms
