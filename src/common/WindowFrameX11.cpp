// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowFrame.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace formlook {

namespace {

// Asks an X11 window manager how wide a frame it will draw, then polls for the answer until a
// deadline. askFrameExtents first checks, through supportedByTheWindowManager, that the running
// window manager lists the request; only then does it send the message and read the property back.
// Replies from xcb are allocated with malloc, so they are held in Reply, which frees them on every
// way out.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// An unknown name is created rather than refused, so a valid atom says nothing about support; that
// is why _NET_SUPPORTED is read as well.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, std::uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool supportedByTheWindowManager(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t supported = atom(c, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A property that is not set gives a reply of format 0, which must not be read as a list of
    // atoms.
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

} // namespace

std::optional<QMargins> askFrameExtents(QWidget *window, std::chrono::milliseconds wait)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window->isWindow())
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    // winId() creates the native window if there is none yet, so the request has an id to name
    // before the window is shown.
    const auto id = xcb_window_t(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (!screen || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !supportedByTheWindowManager(c, screen->root, request))
        return std::nullopt;

    // The window manager answers by setting _NET_FRAME_EXTENTS on the
    // window, which is not mapped yet.
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = request;
    // Goes to the root window with the substructure masks, because a window manager selects those
    // events there.
    xcb_send_event(c, false, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ask));
    xcb_flush(c);

    const QDeadlineTimer deadline(wait);
    for (;;) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, false, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // Four 32-bit values take 16 bytes; until the property holds them, the loop goes on.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            // Left, right, top, bottom, in the screen's pixels.
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
            // Rounded as Qt rounds the frame it reads once the window is
            // shown, so that the two agree at a fractional scale too.
            const qreal ratio = window->devicePixelRatioF();
            const auto logical = [ratio](std::uint32_t pixels) { return qRound(pixels / ratio); };
            // QMargins takes left, top, right, bottom, hence the order of the indices: 2, 2, 60, 4
            // at a ratio of 2 becomes left 1, top 30, right 1, bottom 2.
            return QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
        }
        // Tested after the read, so even a zero wait gets one look at the property.
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(5);
    }
}

} // namespace formlook
