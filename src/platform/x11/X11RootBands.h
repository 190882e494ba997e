#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

// An area of the X screen, in pixels.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Reads an area of a root window as 32-bit pixels in bands of about a megabyte, all asked for
// before the first is read: one reply of a whole screen makes both sides fault in 20 MB of fresh
// memory, and a band at a time waits a round trip for each. Plain XCB, no Qt.
//
// Hands the bands to `take` in order: the first row's number within the area, the number of
// rows, and the rows of width * 4 bytes one after another (the padding byte of each pixel is
// whatever the server left there). False when the server did not give a band or `take` returned
// false; every reply is taken even then, so none is left queued on the connection.
bool readRootBands(xcb_connection_t* c, xcb_window_t root, PixelArea area,
                   const std::function<bool(int row, int rows, const std::uint8_t* pixels)>& take);

// Whether the first screen's pixels are 32 bits of depth 24 or 32, the only ones read here.
bool rootHas32BitPixels(xcb_connection_t* c);
