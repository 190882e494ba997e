// Measures how long Kelvane takes from a capture request to its overlay on screen, from the X
// events themselves: the overlay window's MapNotify and its first Damage (the first paint). A
// window new in the round is first dimmed by the X server and then drawn by Kelvane: its second
// Damage is the editor's own frame, reported too.
//   kelvane-overlay-latency hotkey|command|last ROUNDS [KELVANE_BINARY]
//   kelvane-overlay-latency edit ROUNDS KELVANE_BINARY PICTURE
//   kelvane-overlay-latency pin ROUNDS
// `command` runs `kelvane --capture`, `last` runs `kelvane --capture --last` (the editor opens with
// the last area selected, its bars and frame in the first frame), `edit` runs
// `kelvane --edit PICTURE` (a window of its own, new each time and never dimmed first: its first
// paint is the editor's frame). `pin` opens the editor with the hot key, selects the whole
// screen and times Ctrl+T to the pin's window on screen and painted.
// Prints one line per round and the medians. Needs a running Kelvane on $DISPLAY.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

xcb_keycode_t keycode(xcb_connection_t* c, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
        if (syms[i] == sym)
            found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    return found;
}

void tap(xcb_connection_t* c, std::vector<xcb_keycode_t> keys) {
    for (auto k : keys)
        xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::reverse(keys.begin(), keys.end());
    for (auto k : keys)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s hotkey|command|last|pin ROUNDS [KELVANE_BINARY]\n",
                     argv[0]);
        return 2;
    }
    const bool pin = std::strcmp(argv[1], "pin") == 0;
    const bool hotkey = pin || std::strcmp(argv[1], "hotkey") == 0;
    const bool last = std::strcmp(argv[1], "last") == 0;
    const bool edit = std::strcmp(argv[1], "edit") == 0;
    if (edit && argc < 5) {
        std::fprintf(stderr, "usage: %s edit ROUNDS KELVANE_BINARY PICTURE\n", argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    const char* binary = argc > 3 ? argv[3] : "kelvane";

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint8_t damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr);
    std::free(version);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_keycode_t ctrl = keycode(c, 0xffe3), shift = keycode(c, 0xffe1),
                        nine = keycode(c, '9'), escape = keycode(c, 0xff1b), a = keycode(c, 'a'),
                        t = keycode(c, 't');

    // Kelvane keeps its overlay windows between captures: every large window keeps a damage
    // object, emptied before each round so that the round's first paint is reported.
    std::vector<xcb_damage_damage_t> damages;
    auto watch = [&](xcb_window_t window) {
        damages.push_back(xcb_generate_id(c));
        xcb_damage_create(c, damages.back(), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(c);
    };
    // Windows kept from captures before this run.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t window = xcb_query_tree_children(tree)[i];
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (g && g->width >= 200 && g->height >= 200) watch(window);
        std::free(g);
    }
    std::free(tree);
    std::vector<double> mapped, painted, framed, pinMapped, pinPainted;
    // Waits for the next event of `type` (one of the notify events) that `accept` takes.
    const auto waitFor = [&](auto accept) {
        for (;;) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event) return false;
            const bool taken = accept(event);
            std::free(event);
            if (taken) return true;
        }
    };
    for (int round = 0; round < rounds; ++round) {
        for (auto damage : damages) xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        xcb_flush(c);
        const auto start = Clock::now();
        pid_t child = -1;
        if (hotkey) {
            tap(c, {ctrl, shift, nine});
        } else {
            char capture[] = "--capture", again[] = "--last", open[] = "--edit";
            char* args[] = {const_cast<char*>(binary), edit ? open : capture,
                            edit   ? argv[4]
                            : last ? again
                                   : nullptr,
                            nullptr};
            posix_spawn(&child, binary, nullptr, nullptr, args, environ);
        }
        xcb_window_t overlay = 0;
        std::vector<xcb_window_t> created;
        double mapMs = -1, paintMs = -1, frameMs = -1;
        while (frameMs < 0) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event) return 1;
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (e->width >= 200 && e->height >= 200) {
                    watch(e->window);
                    created.push_back(e->window);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!overlay) overlay = e->window, mapMs = ms(start, Clock::now());
            } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
                auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (e->drawable == overlay && paintMs >= 0) {
                    frameMs = ms(start, Clock::now());
                } else if (e->drawable == overlay) {
                    paintMs = ms(start, Clock::now());
                    if (edit ||
                        std::find(created.begin(), created.end(), overlay) == created.end()) {
                        frameMs = paintMs;
                    } else {
                        // Report the next paint: the editor's frame over the dimmed screen.
                        xcb_damage_subtract(c, e->damage, XCB_NONE, XCB_NONE);
                        xcb_flush(c);
                    }
                }
            }
            std::free(event);
        }
        mapped.push_back(mapMs);
        painted.push_back(paintMs);
        framed.push_back(frameMs);
        std::printf("round %d: mapped %.1f ms, first paint %.1f ms, editor frame %.1f ms\n",
                    round + 1, mapMs, paintMs, frameMs);
        std::fflush(stdout);
        if (pin) {
            for (auto damage : damages) xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            tap(c, {ctrl, a});
            // The whole screen selected and drawn.
            if (!waitFor([&](xcb_generic_event_t* event) {
                    return (event->response_type & 0x7f) == damageEvent + XCB_DAMAGE_NOTIFY &&
                           reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == overlay;
                }))
                return 1;
            const auto pinStart = Clock::now();
            tap(c, {ctrl, t});
            xcb_window_t window = 0;
            double pinMap = -1;
            if (!waitFor([&](xcb_generic_event_t* event) {
                    const uint8_t type = event->response_type & 0x7f;
                    if (type == XCB_CREATE_NOTIFY) {
                        auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                        if (e->width >= 200 && e->height >= 200) watch(e->window);
                    } else if (type == XCB_MAP_NOTIFY) {
                        auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                        if (e->window != overlay && !window)
                            window = e->window, pinMap = ms(pinStart, Clock::now());
                    } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
                        return window &&
                               reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable ==
                                   window;
                    }
                    return false;
                }))
                return 1;
            pinMapped.push_back(pinMap);
            pinPainted.push_back(ms(pinStart, Clock::now()));
            std::printf("round %d: pin mapped %.1f ms, pin painted %.1f ms\n", round + 1, pinMap,
                        pinPainted.back());
            std::fflush(stdout);
            tap(c, {escape});  // the pin has the keyboard: it closes
            if (!waitFor([&](xcb_generic_event_t* event) {
                    return (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                           reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
                }))
                return 1;
            continue;
        }
        tap(c, {escape});
        // Wait until the overlay is gone before the next round.
        for (bool gone = false; !gone;) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event) return 1;
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY &&
                reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == overlay)
                gone = true;
            std::free(event);
        }
        if (child > 0) waitpid(child, nullptr, 0);
    }
    if (pin) {
        std::printf(
            "Ctrl+T: median pin mapped %.1f ms, median pin painted %.1f ms over %d rounds\n",
            median(pinMapped), median(pinPainted), rounds);
        return 0;
    }
    std::printf(
        "%s: median mapped %.1f ms, median first paint %.1f ms, median editor frame %.1f ms over "
        "%d rounds\n",
        hotkey ? "hot key"
        : edit ? "kelvane --edit"
        : last ? "kelvane --capture --last"
               : "kelvane --capture",
        median(mapped), median(painted), median(framed), rounds);
    return 0;
}
