/*
 * Requests an area of a root as a series of image bands, then passes the replies on in the order
 * they were asked for.
 */
#include "platform/x11/X11RootBands.h"

#include "platform/x11/X11Reply.h"

#include <algorithm>
#include <vector>

bool readRootBands(xcb_connection_t* c, xcb_window_t root, PixelArea area,
                   const std::function<bool(int row, int rows, const std::uint8_t* pixels)>& take) {
    if (area.width <= 0 || area.height <= 0) return false;
    const size_t rowBytes = size_t(area.width) * 4;
    // At 1920 pixels a row takes 7680 bytes, so a band has 1048576 / 7680 = 136 rows; 1080 rows
    // make 8 bands, the last of 128. The clamp keeps at least one row for very wide areas.
    const int bandRows = int(std::clamp<size_t>((size_t(1) << 20) / rowBytes, 1, 1024));
    std::vector<xcb_get_image_cookie_t> bands;
    for (int y = 0; y < area.height; y += bandRows)
        bands.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x),
                                      int16_t(area.y + y), uint16_t(area.width),
                                      uint16_t(std::min(bandRows, area.height - y)), ~0u));
    bool complete = true;
    for (size_t i = 0; i < bands.size(); ++i) {
        X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, bands[i], nullptr));
        if (!complete) continue;
        const int y = int(i) * bandRows;
        const int rows = std::min(bandRows, area.height - y);
        // Tested in this order so that take() sees only a reply that arrived and holds all its
        // rows.
        complete = reply &&
                   size_t(xcb_get_image_data_length(reply.get())) >= rowBytes * size_t(rows) &&
                   take(y, rows, xcb_get_image_data(reply.get()));
    }
    return complete;
}

bool rootHas32BitPixels(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen->root_depth != 24 && screen->root_depth != 32) return false;
    // Depth 24 may be stored in 24 or 32 bits, which the format list tells.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth) return it.data->bits_per_pixel == 32;
    return false;
}
