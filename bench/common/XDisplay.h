// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The X server the benchmarks start programs on, named by DISPLAY; it should
// have no other clients, since every top-level window that appears is taken
// for the started program's. Without a window manager a top-level window is
// a child of the root, so watching the root's substructure sees it made,
// moved and mapped.

#include "Report.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace bench {

struct TopWindow
{
    xcb_window_t id = XCB_NONE;
    int x = 0, y = 0, w = 0, h = 0; // on the root

    bool intersects(const xcb_rectangle_t &r) const
    {
        return r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height;
    }
};

// The top-level windows as the root's substructure events tell them.
class TopLevels
{
public:
    // Takes in an event; returns the window it mapped, if it mapped one.
    std::optional<TopWindow> see(const xcb_generic_event_t *e, xcb_window_t root);

    // The window as last seen; a zero rectangle for one never seen.
    TopWindow operator[](xcb_window_t id) const;

private:
    std::map<xcb_window_t, TopWindow> tops;
};

using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

class XDisplay
{
public:
    XDisplay() = default;
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;
    ~XDisplay();

    // Connects to DISPLAY and watches the root's substructure.
    bool open(std::string *error);

    // Whether the server has the extension, for the extension's own calls.
    bool has(xcb_extension_t *extension) const;

    // A round trip: everything sent so far has been handled by the server.
    void sync();

    // Forgets the events so far.
    void drain();

    // The next event, or null when none came before the deadline.
    EventPointer next(Clock::time_point deadline);

    // The first top-level window of the size that gets mapped, or none when
    // none did before the deadline.
    std::optional<TopWindow> waitForWindow(int width, int height, Clock::time_point deadline);

    // Gives the window the input focus, as a click into it would; without a
    // window manager nothing else does.
    void focus(xcb_window_t w);
    xcb_window_t focused();

    std::string name;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_NONE;
};

} // namespace bench
