/*
 * Registers one key combination with the X server and runs a callback when it is pressed. grab()
 * turns the Qt keys into keycodes and a modifier mask and grabs them on each root; the native
 * event filter then picks the matching key presses out of Qt's events and posts the callback. The
 * keycodes, masks and roots stored by grab() are what the filter compares with and what release()
 * needs to undo the same grabs.
 */
#include "platform/x11/X11HotKey.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

constexpr uint32_t keysymNumLock = 0xff7f, keysymEscape = 0xff1b;

// X keysyms of the keys Kelvane binds: Latin-1 letters and digits share their character codes.
uint32_t keysymOf(Qt::Key key) {
    // X names letter keys by their lower-case keysym: Key_A is 0x41, and 0x41 | 0x20 = 0x61, 'a'.
    // Digits stay as they are.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return uint32_t(key) | (key >= Qt::Key_A ? 0x20 : 0);
    if (key == Qt::Key_Escape) return keysymEscape;
    return 0;
}

uint16_t maskOf(Qt::KeyboardModifiers mods) {
    uint16_t mask = 0;
    if (mods & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier) mask |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier) mask |= XCB_MOD_MASK_4;
    return mask;
}

// Every keycode whose keyboard mapping carries `keysym` in any column.
std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t* c, uint32_t keysym) {
    std::vector<xcb_keycode_t> out;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 248.
    const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
    X11::Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr));
    if (!map) return out;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int col = 0; col < per; ++col)
            if (syms[code * per + col] == keysym) {
                out.push_back(xcb_keycode_t(first + code));
                break;
            }
    return out;
}

// The modifier bit NumLock is mapped to (Mod2 on most keyboards).
uint16_t numLockMask(xcb_connection_t* c) {
    const auto numLock = keycodesOf(c, keysymNumLock);
    X11::Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map || numLock.empty()) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int per = map->keycodes_per_modifier;
    // The mapping is eight rows of keycodes, one for each modifier from Shift to Mod5, so the row
    // number is the bit: NumLock in row 4 gives 1 << 4 = 0x10, Mod2.
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < per; ++i)
            if (std::find(numLock.begin(), numLock.end(), codes[mod * per + i]) != numLock.end())
                return uint16_t(1 << mod);
    return 0;
}

}  // namespace

X11HotKey::~X11HotKey() {
    release();
    if (filtering_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11HotKey::release() {
    xcb_connection_t* c = X11::connection();
    if (!c) return;
    const uint16_t lock = XCB_MOD_MASK_LOCK, num = ignored_ & ~XCB_MOD_MASK_LOCK;
    // Goes through the same four lock states as grab(), as the server keeps a separate grab for
    // each modifier mask.
    for (xcb_window_t root : grabbedRoots_)
        for (xcb_keycode_t code : keycodes_)
            for (uint16_t extra : {uint16_t(0), lock, num, uint16_t(num | lock)})
                xcb_ungrab_key(c, code, root, uint16_t(modifiers_ | extra));
    grabbedRoots_.clear();
    pressed_ = nullptr;
    xcb_flush(c);
}

Status X11HotKey::grab(QKeyCombination keys, std::function<void()> pressed) {
    xcb_connection_t* c = X11::connection();
    if (!c) return Failure{QStringLiteral("There is no X server connection.")};
    // Before the fields below change: release() needs the old keycodes and masks to lift the old
    // grabs.
    release();
    const uint32_t keysym = keysymOf(keys.key());
    keycodes_ = keysym ? keycodesOf(c, keysym) : std::vector<xcb_keycode_t>{};
    if (keycodes_.empty())
        return Failure{QStringLiteral("The keyboard has no key for the shortcut.")};
    modifiers_ = maskOf(keys.keyboardModifiers());
    const uint16_t num = numLockMask(c);
    ignored_ = uint16_t(XCB_MOD_MASK_LOCK | num);

    bool taken = false;
    for (xcb_window_t root : X11::roots()) {
        // Noted before the grabs are tried, so that release() lifts the ones that succeeded when
        // another was refused.
        grabbedRoots_.push_back(root);
        for (xcb_keycode_t code : keycodes_)
            for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), num,
                                   uint16_t(num | XCB_MOD_MASK_LOCK)}) {
                auto cookie = xcb_grab_key_checked(c, 1, root, uint16_t(modifiers_ | extra), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (X11::Reply<xcb_generic_error_t> error{xcb_request_check(c, cookie)})
                    taken = true;
            }
    }
    if (taken) {
        release();
        return Failure{QStringLiteral("Another program already uses this shortcut.")};
    }
    pressed_ = std::move(pressed);
    // The filter stays installed across release() and later grabs; an empty pressed_ keeps it
    // idle.
    if (!filtering_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
    return succeeded();
}

bool X11HotKey::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || !pressed_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Lock bits and, through 0xff, mouse button bits are dropped before the comparison: Ctrl with
    // NumLock arrives as 0x14, ignored_ is 0x12, and 0x04 is left, which equals Ctrl alone.
    const bool ours =
        std::find(keycodes_.begin(), keycodes_.end(), key->detail) != keycodes_.end() &&
        std::find(grabbedRoots_.begin(), grabbedRoots_.end(), key->event) != grabbedRoots_.end() &&
        (key->state & ~ignored_ & 0xff) == modifiers_;
    if (!ours) return false;
    // Leave the event handler before doing anything that may grab or open windows.
    QTimer::singleShot(0, qApp, pressed_);
    return true;
}
