/*
 * Works out the screens and the scale of an X display from the environment, the root window's
 * resources and RandR. The full reading gives up with nothing as soon as a setting or an answer
 * falls outside what it handles, so a caller never gets a half-filled layout. The two text parsers
 * ask the server nothing: the reading feeds them the environment's value and the root's property
 * and multiplies their results. Finding one monitor by name is a separate path with its own
 * requests.
 */
#include "platform/x11/X11ScreenLayout.h"

#include "platform/x11/X11Reply.h"
#include "core/base/PlainNumber.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Settings through which Qt scales or places screens differently; with any of them set, the
// layout is left to Qt.
constexpr const char* otherScaleSettings[] = {"QT_SCREEN_SCALE_FACTORS",
                                              "QT_USE_PHYSICAL_DPI",
                                              "QT_ENABLE_HIGHDPI_SCALING",
                                              "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                              "QT_FONT_DPI",
                                              "QT_AUTO_SCREEN_SCALE_FACTOR",
                                              "QT_DEVICE_PIXEL_RATIO"};

// The length is counted in 32-bit units, so 1 << 18 of them make the megabyte. A root without the
// property still gets a reply, an empty one, which parses to a scale of 1.
std::optional<double> resourceScaleOf(xcb_connection_t* c, xcb_window_t root) {
    // The whole property, at most a megabyte of it.
    X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 18),
        nullptr));
    if (!reply) return std::nullopt;
    // Bytes left over mean the text was cut, and a later Xft.dpi line, which would count, may be
    // in the rest. The server also reports them for a property whose type is not STRING.
    if (reply->bytes_after > 0) return std::nullopt;
    return X11ScreenLayout::resourceScale(
        static_cast<const char*>(xcb_get_property_value(reply.get())),
        size_t(xcb_get_property_value_length(reply.get())));
}

// A monitor is primary by its own flag or because the primary output is one of its outputs.
bool isPrimary(const xcb_randr_monitor_info_t* monitor, xcb_randr_output_t primaryOutput) {
    if (monitor->primary) return true;
    // None is also what the caller passes when the server did not answer for the primary output.
    if (primaryOutput == XCB_NONE) return false;
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(monitor);
    return std::find(outputs, outputs + monitor->nOutput, primaryOutput) !=
           outputs + monitor->nOutput;
}

}  // namespace

std::optional<double> X11ScreenLayout::scaleFactor(const char* value) {
    if (!value) return 1.0;
    const auto factor = plainNumber(value);
    // Above 0 and up to 100 passes; "0" and "101" give nothing. The negated comparison would
    // refuse a NaN too.
    if (!factor || !(*factor > 0) || *factor > 100) return std::nullopt;
    return factor;
}

std::optional<double> X11ScreenLayout::resourceScale(const char* resources, size_t length) {
    constexpr std::string_view key = "Xft.dpi:\t";
    std::optional<long> dpi;
    std::string_view rest(resources, length);
    while (!rest.empty()) {
        // Without a newline, find gives npos, and the minimum turns that into the rest of the
        // text, so an unterminated last line is read as well.
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        // Skips the newline too. On an unterminated line end + 1 lies past the text, and
        // remove_prefix must not go beyond it.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.substr(0, key.size()) != key) continue;
        const std::string_view value = line.substr(key.size());
        // One to six digits and nothing else, which also keeps strtol far from overflow. A value
        // such as "96.5" or " 120" makes the whole result nothing, even if another line is good.
        if (value.empty() || value.size() > 6 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        dpi = std::strtol(std::string(value).c_str(), nullptr, 10);
    }
    // Below 96 (or unset) the scale stays 1.
    if (!dpi || *dpi <= 96) return 1.0;
    // 144 gives 1.5, and 120 gives 1.25.
    return double(*dpi) / 96.0;
}

std::optional<PixelArea> X11ScreenLayout::monitorArea(xcb_connection_t* c, xcb_window_t root,
                                                      std::string_view name) {
    X11::Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors) return std::nullopt;
    // The names are asked for in one go and collected afterwards, so several monitors cost one
    // wait rather than one each.
    std::vector<std::pair<PixelArea, xcb_get_atom_name_cookie_t>> named;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it))
        named.emplace_back(PixelArea{it.data->x, it.data->y, it.data->width, it.data->height},
                           xcb_get_atom_name(c, it.data->name));
    std::optional<PixelArea> found;
    for (const auto& [area, asked] : named) {
        // Collected even after a match, since a reply nobody takes stays queued in the connection.
        // The first monitor with the name wins.
        X11::Reply<xcb_get_atom_name_reply_t> atom(xcb_get_atom_name_reply(c, asked, nullptr));
        if (atom && !found &&
            std::string_view(xcb_get_atom_name_name(atom.get()),
                             size_t(xcb_get_atom_name_name_length(atom.get()))) == name)
            found = area;
    }
    // No monitors at all: the root's own size stands in, whatever name was asked for.
    if (named.empty())
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
            if (it.data->root == root)
                return PixelArea{0, 0, it.data->width_in_pixels, it.data->height_in_pixels};
    return found;
}

std::optional<X11ScreenLayout> X11ScreenLayout::read(xcb_connection_t* c) {
    // A variable that is set but empty counts as set.
    for (const char* name : otherScaleSettings)
        if (std::getenv(name)) return std::nullopt;
    const auto factor = scaleFactor(std::getenv("QT_SCALE_FACTOR"));
    if (!factor) return std::nullopt;

    // The setup and the extension data belong to the connection and must not be freed.
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (xcb_setup_roots_length(setup) != 1) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return std::nullopt;

    // Every question at once, then the answers.
    const auto versionAsked = xcb_randr_query_version(c, 1, 6);
    const auto primaryAsked = xcb_randr_get_output_primary(c, screen->root);
    const auto monitorsAsked = xcb_randr_get_monitors(c, screen->root, 1);
    // This waits for its own reply, which also sends the three requests queued before it.
    const auto resourceScale = resourceScaleOf(c, screen->root);
    X11::Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, versionAsked, nullptr));
    X11::Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, primaryAsked, nullptr));
    X11::Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, monitorsAsked, nullptr));
    // A missing primary answer is tolerated: the monitors' own flags can still name one.
    if (!resourceScale || !version || !monitors) return std::nullopt;
    // Monitors came with RandR 1.5, so an older server cannot answer for them.
    if (version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5))
        return std::nullopt;

    X11ScreenLayout layout;
    // A factor of 1.5 with a dpi of 144 gives 1.5 * 1.5 = 2.25.
    layout.scale = *factor * *resourceScale;
    const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const PixelArea area{it.data->x, it.data->y, it.data->width, it.data->height};
        // The others keep the server's order: A, B, C with B primary become B, A, C.
        if (isPrimary(it.data, primaryOutput))
            layout.screens.insert(layout.screens.begin(), area);
        else
            layout.screens.push_back(area);
    }
    if (layout.screens.empty())
        layout.screens.push_back(
            PixelArea{0, 0, screen->width_in_pixels, screen->height_in_pixels});
    return layout;
}
