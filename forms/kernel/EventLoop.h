// SPDX-License-Identifier: MIT
#pragma once

#include "forms/platform/DestroyedWindowWatch.h"

#include <QApplication>

namespace forms {

// Qt's application object, as the program's event loop: every event is
// delivered under a catch-all, so that an error that escapes a handler ends
// that handler only; and closing the main window, by any means, ends the loop.
class EventLoop : public QApplication {
public:
    // `mainWindow` tells which window is the main one, at any time.
    EventLoop(int& argc, char** argv, QWidget* (*mainWindow)());

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QWidget* (*mainWindow_)();
    DestroyedWindowWatch destroyedWindowWatch_;
};

} // namespace forms
