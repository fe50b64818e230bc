// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

#include <optional>

class QWidget;

namespace forms {

// The outer rectangle, in screen pixels, of the frame an X11 window manager
// has put around `window`: the window manager's window that holds it, as a
// child of the root. Nothing when the window is not on X11 or not (yet)
// framed. This is read from the X server itself, for window managers that
// report no frame extents and send no notice when they frame a window, so
// that Qt's own frameGeometry() never learns of the frame.
std::optional<QRect> MeasuredFrame(const QWidget& window);

// Whether the program runs on X11, with a connection to its X server.
bool OnX11();

// Whether the X11 window manager says it reports the frame extents it adds
// (_NET_FRAME_EXTENTS among those it supports); false off X11.
bool WindowManagerReportsFrame();

} // namespace forms
