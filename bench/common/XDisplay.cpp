// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "XDisplay.h"

#include <algorithm>

#include <poll.h>

namespace bench {

// Tracks top-level windows on an X server over one xcb connection. open must succeed first: it
// selects the root's substructure events, which next hands out one by one and waitForWindow feeds
// into this method until a window of the wanted size is mapped. Create and configure events keep
// the geometry current, so a map event, which carries none, can be answered from the map.
std::optional<TopWindow> TopLevels::see(const xcb_generic_event_t *e, xcb_window_t root)
{
    // The top bit only marks events sent by another client; masking it lets those match too.
    switch (e->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_create_notify_event_t *>(e);
        if (n->parent == root)
            tops[n->window] = {n->window, n->x, n->y, n->width, n->height};
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        if (n->event == root)
            tops[n->window] = {n->window, n->x, n->y, n->width, n->height};
        break;
    }
    case XCB_DESTROY_NOTIFY:
        tops.erase(reinterpret_cast<const xcb_destroy_notify_event_t *>(e)->window);
        break;
    case XCB_MAP_NOTIFY: {
        const auto it = tops.find(reinterpret_cast<const xcb_map_notify_event_t *>(e)->window);
        if (it != tops.end())
            return it->second;
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

TopWindow TopLevels::operator[](xcb_window_t id) const
{
    const auto it = tops.find(id);
    return it == tops.end() ? TopWindow{} : it->second;
}

XDisplay::~XDisplay()
{
    if (c)
        xcb_disconnect(c);
}

bool XDisplay::open(std::string *error)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *error = "DISPLAY is not set";
        return false;
    }
    name = display;
    int screenNumber = 0;
    c = xcb_connect(display, &screenNumber);
    // xcb_connect returns a connection object even on failure, so the error is asked for here and
    // the destructor still disconnects it.
    if (xcb_connection_has_error(c)) {
        *error = "cannot connect to X display " + name;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // A display such as ":0.1" yields screen 1, one step along the list.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    root = it.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // After this round trip the server has handled the event selection, so windows made later are
    // reported.
    sync();
    return true;
}

bool XDisplay::has(xcb_extension_t *extension) const
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, extension);
    return ext && ext->present;
}

void XDisplay::sync()
{
    // The server handles a client's requests in order, so this reply means the earlier ones are
    // done. The reply's content is unused but must be freed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void XDisplay::drain()
{
    sync();
    while (xcb_generic_event_t *e = xcb_poll_for_event(c))
        std::free(e);
}

EventPointer XDisplay::next(Clock::time_point deadline)
{
    for (;;) {
        // Queued events are returned even when the deadline has passed.
        if (xcb_generic_event_t *e = xcb_poll_for_event(c))
            return {e, &std::free};
        if (xcb_connection_has_error(c))
            return {nullptr, &std::free};
        // Rounds towards zero, so less than 1 ms left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {nullptr, &std::free};
        // Waits at most 50 ms at a time, then checks the queue, the connection and the deadline
        // again.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(std::min<long long>(left.count(), 50)));
    }
}

std::optional<TopWindow> XDisplay::waitForWindow(int width, int height, Clock::time_point deadline)
{
    // Starts empty on each call, so a window created earlier matches only if a configure event for
    // it arrives before its map event.
    TopLevels tops;
    while (const EventPointer e = next(deadline)) {
        const auto mapped = tops.see(e.get(), root);
        if (mapped && mapped->w == width && mapped->h == height)
            return mapped;
    }
    return std::nullopt;
}

void XDisplay::focus(xcb_window_t w)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    sync();
}

xcb_window_t XDisplay::focused()
{
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = r ? r->focus : XCB_NONE;
    std::free(r);
    return w;
}

} // namespace bench
