// SPDX-License-Identifier: MIT
#include "forms/platform/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace forms {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's connection to the X server, when the program runs on X11. The
// offscreen platform answers for X11 too, with no connection.
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

bool OnX11() {
    return X11Connection() != nullptr;
}

bool WindowManagerReportsFrame() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return false;
    const auto atom = [connection](const char* name) -> xcb_atom_t {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    };
    const xcb_atom_t supported = atom("_NET_SUPPORTED");
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    if (supported == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // A window manager lists a few dozen atoms; far more than any does.
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!property || property->type != XCB_ATOM_ATOM || property->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / static_cast<int>(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, extents) != atoms + count;
}

std::optional<QRect> MeasuredFrame(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || !window.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    auto outer = static_cast<xcb_window_t>(window.winId());
    // Up from the window to the window manager's window that is a child of
    // the root; a bounded climb, as frames nest only a few levels deep.
    bool framed = false;
    for (int level = 0; level < 16; ++level) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        outer = tree->parent;
        framed = true;
    }
    if (!framed) return std::nullopt;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr));
    if (!geometry) return std::nullopt;
    const int border = geometry->border_width;
    // The X server counts device pixels, Qt's geometry logical ones.
    const qreal ratio = window.devicePixelRatioF();
    return QRect(qRound(geometry->x / ratio), qRound(geometry->y / ratio),
                 qRound((geometry->width + 2 * border) / ratio), qRound((geometry->height + 2 * border) / ratio));
}

} // namespace forms
