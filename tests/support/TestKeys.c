/* Presses keys on KWin through its fake-input protocol, as a keyboard would: evdev key codes
 * pressed in order and released in reverse (29 42 10 is Ctrl+Shift+9). KWin offers the protocol
 * to every program when it runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as tests/support/wl-session
 * starts it.
 *   kelvane-test-keys CODE... */
#include "fake-input-client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s CODE...\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) return 1;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!input) {
        fprintf(stderr, "no fake input (version 4) on this compositor\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "kelvane-test-keys", "test keys");
    for (int i = 1; i < argc; ++i) {
        org_kde_kwin_fake_input_keyboard_key(input, (uint32_t)atoi(argv[i]), 1);
        wl_display_roundtrip(display);
        usleep(20000);
    }
    for (int i = argc - 1; i >= 1; --i) {
        org_kde_kwin_fake_input_keyboard_key(input, (uint32_t)atoi(argv[i]), 0);
        wl_display_roundtrip(display);
        usleep(20000);
    }
    wl_display_disconnect(display);
    return 0;
}
