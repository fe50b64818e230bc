// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

namespace forms {

// The error box for an error that escaped an event handler: the error's
// message as ErrorBoxText makes it, `title` as caption, the error icon and one
// OK button, modal to every window of the program. A mouse or keyboard grab is
// let go first, and the window that was active is active again afterwards. An
// abort, such as a cancelled calculation, shows nothing.
void ShowHandlerError(const QString& title, std::exception_ptr error);

// The error box for a main window that could not be built, also written to
// the standard error output; it carries the program's icon itself, since no
// window shows.
void ShowUnbuildableWindow(const QString& title, std::exception_ptr error);

} // namespace forms
