/*
 * Creates a System V segment, attaches it here and then has the X server attach it, undoing the
 * earlier steps when one fails. The flag goes true only when the extension is absent or the server
 * rejects the attach, so a plain local failure leaves it false.
 */
#include "platform/x11/X11SharedMemory.h"

#include "platform/x11/X11Reply.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

std::optional<X11SharedMemory> X11SharedMemory::attach(xcb_connection_t* c, size_t bytes,
                                                       bool* serverRefuses) {
    *serverRefuses = false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) {
        *serverRefuses = true;
        return std::nullopt;
    }
    X11SharedMemory segment;
    segment.id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.id < 0) return std::nullopt;
    void* memory = shmat(segment.id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(segment.id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    segment.xid = xcb_generate_id(c);
    // The checked request waits for the server's answer, so the server has attached or refused
    // before the segment is marked for removal.
    X11::Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, segment.xid, uint32_t(segment.id), 0)));
    // Marked for removal now; it lives on while someone is attached, and no longer.
    shmctl(segment.id, IPC_RMID, nullptr);
    if (error) {
        shmdt(memory);
        *serverRefuses = true;
        return std::nullopt;
    }
    segment.memory = memory;
    segment.bytes = bytes;
    return segment;
}
