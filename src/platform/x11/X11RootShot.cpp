/*
 * Takes a picture of one screen, or of the rectangle around all of them, row by row. open()
 * connects and reads the layout, area() chooses the rectangle, and read() passes it to
 * readRootBands(), whose rows go straight to the caller or, where the screens don't fill their
 * bounds exactly, through readRow(). The object owns its connection from open() on, and the layout
 * is read once, there.
 */
#include "platform/x11/X11RootShot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Needs at least one screen, as it starts from the first.
PixelArea bounds(const std::vector<PixelArea>& screens) {
    int left = screens[0].x, top = screens[0].y;
    int right = left + screens[0].width, bottom = top + screens[0].height;
    for (const PixelArea& s : screens) {
        left = std::min(left, s.x), top = std::min(top, s.y);
        right = std::max(right, s.x + s.width), bottom = std::max(bottom, s.y + s.height);
    }
    return PixelArea{left, top, right - left, bottom - top};
}

// Strict comparisons let screens share an edge: one ending at x 1920 and one starting there don't
// overlap.
bool overlap(const PixelArea& a, const PixelArea& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Whether the screens fill their bounds with no gap: then every row is the root's own.
bool tiled(const std::vector<PixelArea>& screens) {
    const PixelArea all = bounds(screens);
    long long covered = 0;
    for (size_t i = 0; i < screens.size(); ++i) {
        covered += (long long)screens[i].width * screens[i].height;
        // Overlapping screens would be counted twice and could hide a gap in the sum.
        for (size_t j = i + 1; j < screens.size(); ++j)
            if (overlap(screens[i], screens[j])) return false;
    }
    // 1920 x 1080 beside 1280 x 1024 covers 3,384,320 pixels of a 3200 x 1080 rectangle's
    // 3,456,000, so there is a gap.
    return covered == (long long)all.width * all.height;
}

}  // namespace

std::unique_ptr<X11RootShot> X11RootShot::open() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::optional<X11ScreenLayout> layout;
    if (rootHas32BitPixels(c)) layout = X11ScreenLayout::read(c);
    if (!layout) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<X11RootShot>(new X11RootShot(c, std::move(*layout)));
}

X11RootShot::X11RootShot(xcb_connection_t* c, X11ScreenLayout layout)
    : connection_(c), layout_(std::move(layout)) {}

X11RootShot::~X11RootShot() {
    xcb_disconnect(connection_);
}

std::optional<PixelArea> X11RootShot::area(std::optional<int> screen) const {
    if (!screen) return bounds(layout_.screens);
    if (*screen < 0 || size_t(*screen) >= layout_.screens.size()) return std::nullopt;
    return layout_.screens[size_t(*screen)];
}

bool X11RootShot::read(std::optional<int> screen,
                       const std::function<void(const std::uint32_t*)>& row) {
    const auto wanted = area(screen);
    if (!wanted) return false;
    const PixelArea whole = *wanted;
    // This asks whether a screen was given, not its number, so screen 0 is read directly as well.
    const bool direct = screen || tiled(layout_.screens);
    if (!direct) scratch_ = std::make_unique<std::uint32_t[]>(size_t(whole.width));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    return readRootBands(connection_, root, whole,
                         [&](int first, int rows, const std::uint8_t* pixels) {
                             for (int i = 0; i < rows; ++i) {
                                 const auto* line = reinterpret_cast<const std::uint32_t*>(
                                     pixels + size_t(i) * size_t(whole.width) * 4);
                                 if (direct)
                                     row(line);
                                 else
                                     readRow(line, whole.y + first + i, whole, row);
                             }
                             return true;
                         });
}

// A row of screens that leave gaps: what the screens show, black between them.
void X11RootShot::readRow(const std::uint32_t* pixels, int y, PixelArea whole,
                          const std::function<void(const std::uint32_t*)>& row) {
    std::uint32_t* out = scratch_.get();
    // Refilled for each row, since scratch_ still holds the row before.
    std::fill(out, out + whole.width, 0xff000000u);
    // Both offsets count from the left of the bounds: with bounds starting at x 200, a screen at x
    // 1480 begins 1280 pixels in.
    for (const PixelArea& s : layout_.screens)
        if (y >= s.y && y < s.y + s.height)
            std::memcpy(out + (s.x - whole.x), pixels + (s.x - whole.x), size_t(s.width) * 4);
    row(out);
}
