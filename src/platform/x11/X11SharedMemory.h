#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// A shared-memory segment attached to this process and to the X server, for pictures the server
// writes straight into. It is marked for removal at once, so it goes with its last user, even a
// process that dies.
struct X11SharedMemory {
    int id = -1;
    void* memory = nullptr;
    uint32_t xid = 0;
    size_t bytes = 0;

    // A segment of `bytes`; none when there is none to be had. `serverRefuses` is set when the
    // server shares no memory with this process (a remote server): no later segment would work.
    static std::optional<X11SharedMemory> attach(xcb_connection_t* c, size_t bytes,
                                                 bool* serverRefuses);
};
