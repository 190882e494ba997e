/*
 * Scrolls with a second master pointer, made on a private X connection, while the core pointer and
 * keyboard are grabbed so that the user's own presses can be reported. Moving and turning the
 * wheel do nothing until a hold has made that pointer. Releasing undoes a hold in reverse order;
 * it also runs at the start of a hold, when one fails and on destruction, so it copes with any
 * half-made state. Presses arrive through a socket notifier and reach the callback from the event
 * loop.
 */
#include "platform/x11/X11ScrollInput.h"

#include <QByteArray>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#undef Status  // Xlib's macro for int; the core's Status is another thing

#include <cstring>

namespace {

XDevice* deviceOf(void* device) {
    return static_cast<XDevice*>(device);
}

const char* const pointerName = "kelvane-scroll";
constexpr int corePointer = 2, coreKeyboard = 3;  // XInput 2's fixed ids of the core devices

}  // namespace

X11ScrollInput::X11ScrollInput() = default;

// A connection of our own, so that holding and releasing never disturb Qt's; opened at the first
// scrolling capture.
void X11ScrollInput::connect() const {
    // A failed attempt is remembered, so the display is not tried again at every call.
    if (display_ || tried_) return;
    tried_ = true;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int event = 0, error = 0, major = 0, minor = 0;
    // The opcode doubles as the sign that everything needed is there: each check that fails sets
    // it to 0, XTest's included, and 0 reads as unavailable.
    if (!XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error)) xiOpcode_ = 0;
    int xiMajor = 2, xiMinor = 2;
    if (xiOpcode_ && XIQueryVersion(display_, &xiMajor, &xiMinor) != Success) xiOpcode_ = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) xiOpcode_ = 0;
}

X11ScrollInput::~X11ScrollInput() {
    // A master pointer outlives the connection that made it, so it has to be removed before the
    // display is closed.
    release();
    if (display_) XCloseDisplay(display_);
}

std::optional<QString> X11ScrollInput::unavailable() const {
    connect();
    if (display_ && xiOpcode_) return std::nullopt;
    return QStringLiteral(
        "Scrolling capture turns the mouse wheel for you, which needs the X server's XTest and "
        "XInput 2 extensions. This display doesn't offer them.");
}

void X11ScrollInput::removeOurPointers() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllMasterDevices, &count);
    for (int i = 0; i < count; ++i) {
        // The server adds a suffix to the name it was given, hence the comparison of the beginning
        // alone. Slave devices carry the name too, and the check of the use leaves them out.
        if (devices[i].use != XIMasterPointer ||
            std::strncmp(devices[i].name, pointerName, std::strlen(pointerName)) != 0)
            continue;
        // Devices attached to the removed pair go back to the core pointer and keyboard instead of
        // being left floating.
        XIRemoveMasterInfo remove{XIRemoveMaster, devices[i].deviceid, XIAttachToMaster,
                                  corePointer, coreKeyboard};
        XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    }
    XIFreeDeviceInfo(devices);
    XSync(display_, False);
}

// Clears pointers left by a run that ended without releasing. While this object holds a pointer of
// its own it does nothing, as the removal goes by name and would take that one too.
void X11ScrollInput::removeLeftovers() {
    if (unavailable() || master_) return;
    removeOurPointers();
    // Nothing else needs the connection until a scrolling capture.
    XCloseDisplay(display_);
    // Both are reset so that the next use connects afresh.
    display_ = nullptr;
    tried_ = false;
}

Status X11ScrollInput::hold(QScreen*, std::function<void()> pressed) {
    if (auto why = unavailable()) return Failure{*why};
    release();
    removeOurPointers();
    XIAddMasterInfo add{XIAddMaster, const_cast<char*>(pointerName), True, True};
    XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display_, False);
    int count = 0;
    // Adding a master returns no id, so the new pointer is looked up by name.
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (devices[i].use == XIMasterPointer &&
            std::strncmp(devices[i].name, pointerName, std::strlen(pointerName)) == 0)
            master_ = devices[i].deviceid;
    // The server gives a new master an XTest slave of its own; the fake wheel clicks go through
    // that device.
    int slave = 0;
    for (int i = 0; i < count; ++i)
        if (devices[i].use == XISlavePointer && devices[i].attachment == master_)
            slave = devices[i].deviceid;
    XIFreeDeviceInfo(devices);
    if (slave) device_ = XOpenDevice(display_, XID(slave));
    if (!master_ || !device_) {
        release();
        return Failure{QStringLiteral("Couldn't make a pointer to scroll with.")};
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    const Window root = DefaultRootWindow(display_);
    const bool pointer = XIGrabDevice(display_, corePointer, root, CurrentTime, None,
                                      XIGrabModeAsync, XIGrabModeAsync, False, &mask) == Success;
    const bool keyboard = XIGrabDevice(display_, coreKeyboard, root, CurrentTime, None,
                                       XIGrabModeAsync, XIGrabModeAsync, False, &mask) == Success;
    // Set before the check, so that releasing also lets go when just one of the two grabs
    // succeeded.
    grabbed_ = true;
    if (!pointer || !keyboard) {
        release();
        return Failure{QStringLiteral(
            "Another program is holding the mouse or keyboard, so Kelvane can't scroll for you.")};
    }
    pressed_ = std::move(pressed);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    // The notifier is the context too, so destroying it ends the connection to this object.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readEvents(); });
    XFlush(display_);
    return succeeded();
}

// Empties the queue at each call, because the notifier watches the socket and not events Xlib has
// already read. Several presses in one batch make one call of the callback. With the notifier as
// the timer's context, a release before the timer fires cancels that call.
void X11ScrollInput::readEvents() {
    bool press = false;
    while (display_ && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xiOpcode_) continue;
        if (cookie->evtype == XI_ButtonPress || cookie->evtype == XI_KeyPress) press = true;
    }
    // Told after reading: the receiver may release, which ends this connection's watch.
    if (press && pressed_) QTimer::singleShot(0, notifier_.get(), pressed_);
}

void X11ScrollInput::moveTo(QPoint devicePixels) {
    if (!master_) return;
    // With no source window and the root as destination, the position is absolute in root pixels.
    // The user's own pointer stays where it is.
    XIWarpPointer(display_, master_, None, DefaultRootWindow(display_), 0, 0, 0, 0,
                  devicePixels.x(), devicePixels.y());
    XFlush(display_);
}

void X11ScrollInput::wheel(int notches) {
    if (!device_) return;
    // 3 makes three clicks of button 5, -2 two of button 4, and 0 none.
    const unsigned button = notches > 0 ? 5 : 4;  // 5 scrolls down, 4 up: three lines a click
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeDeviceButtonEvent(display_, deviceOf(device_), button, True, nullptr, 0,
                                   CurrentTime);
        XTestFakeDeviceButtonEvent(display_, deviceOf(device_), button, False, nullptr, 0,
                                   CurrentTime);
    }
    XFlush(display_);
}

// Each step checks its own state, so a second call finds nothing to undo. The device is closed
// before its master goes, since removing the master takes the slave with it.
void X11ScrollInput::release() {
    notifier_.reset();
    pressed_ = nullptr;
    if (!display_) return;
    if (grabbed_) {
        XIUngrabDevice(display_, corePointer, CurrentTime);
        XIUngrabDevice(display_, coreKeyboard, CurrentTime);
        grabbed_ = false;
    }
    if (device_) {
        XCloseDevice(display_, deviceOf(device_));
        device_ = nullptr;
    }
    if (master_) {
        removeOurPointers();
        master_ = 0;
    }
    // Waits until the server has handled the requests, so the grabs and the pointer are gone on
    // return.
    XSync(display_, False);
}
