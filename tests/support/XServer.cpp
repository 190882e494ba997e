/*
 * Starts Xvfb as a child process and gives a test two ways to look at it: direct xcb queries over
 * `connection_`, and outside programs started with `environment()`. The constructor spawns the
 * server, learns its display number through a pipe, connects, then colours the root and lays out
 * the monitors. A failure before the connection stands leaves `connection_` null, which is what
 * `ok()` reports. The window, focus and image queries use `connection_` without a check, so call
 * them only while `ok()` holds. The destructor ends both the connection and the process.
 */
#include "XServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Owns a reply that xcb allocated with malloc, so that `continue` and early returns release it
// too. A null `p` is fine, as free ignores it. Don't copy one: both copies would free the same
// pointer.
template <class T>
struct Freed {
    T* p;
    ~Freed() { std::free(p); }
};

// Collects the digits Xvfb writes for `-displayfd` up to the newline. End of file also ends the
// loop, so a server that exits without writing gives an empty string.
QString readDisplayNumber(int fd) {
    QString number;
    char ch = 0;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && read(fd, &ch, 1) == 1 && ch != '\n') number += QChar(ch);
    return number;
}

}  // namespace

XServer::XServer(const QString& size, const std::vector<QRect>& monitors) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    // "1280x800" becomes "1280x800x24". The depth of 24 is what lets `grab()` read the pixels as
    // RGB32. `screen` and `fd` are named variables because `argv` points into them until the spawn
    // is done.
    const QByteArray screen = (size + QStringLiteral("x24")).toLatin1();
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    const char* argv[] = {"Xvfb",     "-displayfd",       fd.constData(), "-screen",
                          "0",        screen.constData(), "-nolisten",    "tcp",
                          "-noreset", "+extension",       "RANDR",        nullptr};
    // The child keeps the pipe's write end under the same number, which is why that number can be
    // passed as an argument. It drops the read end and sends its stderr to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the read below would never see end of file
    // when Xvfb dies.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return;
    }
    // Stored before anything else can fail, so the destructor stops the server even when the
    // constructor returns early.
    pid_ = pid;
    const QString number = readDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (number.isEmpty()) return;
    display_ = u':' + number;
    connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
    // `xcb_connect` returns an object even on failure, and that object has to be disconnected as
    // well.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#336699")});
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QRect& m = monitors[i];
        // The form is width/mm x height/mm + x + y, at four pixels to the millimetre: a 1024x768
        // monitor at 1024,0 gives "1024/256x768/192+1024+0".
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.width())
                                     .arg(m.width() / 4)
                                     .arg(m.height())
                                     .arg(m.height() / 4)
                                     .arg(m.x())
                                     .arg(m.y());
        // The first monitor takes over the output named "screen"; the others are declared with
        // "none", that is, without an output.
        run(QStringLiteral("xrandr"),
            {QStringLiteral("--setmonitor"), QStringLiteral("screen%1").arg(i), geometry,
             i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
    }
}

// The `pid_ > 0` test matters: `kill(-1, …)` would signal every process the user may signal.
// `waitpid` reaps the child so no zombie stays behind.
XServer::~XServer() {
    if (connection_) xcb_disconnect(connection_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// The two removed variables could steer a Qt client to another platform or to the surrounding
// Wayland session instead of `display_`.
QProcessEnvironment XServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// False when the program can't start, takes more than ten seconds, crashes or exits with a code
// other than 0.
bool XServer::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QByteArray XServer::clipboard(const QString& type) const {
    QProcess xclip;
    xclip.setProcessEnvironment(environment());
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-o"});
    // An owner that doesn't answer would keep xclip waiting, so it is killed after five seconds
    // and whatever it had printed is returned.
    if (!xclip.waitForFinished(5000)) xclip.kill();
    return xclip.readAllStandardOutput();
}

QString XServer::clipboardText() const {
    if (!clipboard(QStringLiteral("TARGETS")).contains("UTF8_STRING")) return {};
    return QString::fromUtf8(clipboard(QStringLiteral("UTF8_STRING")));
}

QImage XServer::grab() const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    Freed<xcb_get_image_reply_t> reply{xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, ~0u),
        nullptr)};
    if (!reply.p) return {};
    QImage image(xcb_get_image_data(reply.p), screen->width_in_pixels, screen->height_in_pixels,
                 QImage::Format_RGB32);
    // `image` only wraps the reply's memory, which `reply` frees on return, so the caller needs a
    // deep copy.
    return image.copy();
}

// Lists the root's direct children in stacking order, bottom first. Their geometry is already
// relative to the root, so it needs no translation as in `find()`. A window may vanish between two
// requests; its null reply just skips it.
std::vector<XServer::Window> XServer::viewableTopLevels() const {
    std::vector<Window> out;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr)};
    if (!tree.p) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
        Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr)};
        if (!attributes.p || attributes.p->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(
            connection_, xcb_get_geometry(connection_, children[i]), nullptr)};
        if (!geometry.p) continue;
        const QString title = nameOf(children[i]);
        out.push_back({children[i], title,
                       QRect(geometry.p->x, geometry.p->y, geometry.p->width, geometry.p->height)});
    }
    return out;
}

// Tries the two properties in turn and takes the first that isn't empty. The 12 is the length of
// "_NET_WM_NAME"; the 256 counts four-byte units, so at most 1024 bytes of a title are read.
QString XServer::nameOf(uint32_t window) const {
    Freed<xcb_intern_atom_reply_t> netName{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, 12, "_NET_WM_NAME"), nullptr)};
    for (xcb_atom_t property :
         {netName.p ? netName.p->atom : xcb_atom_t(XCB_ATOM_NONE), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        Freed<xcb_get_property_reply_t> title{xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr)};
        if (title.p && xcb_get_property_value_length(title.p) > 0)
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.p)),
                                     xcb_get_property_value_length(title.p));
    }
    return {};
}

// Walks the tree with a stack: a window is tested before its descendants, and the topmost sibling
// comes first. The first match wins.
std::optional<QRect> XServer::find(const QString& name, bool prefix) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::vector<xcb_window_t> pending{root};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        Freed<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
        // Children are queued before the window's own checks, so an unnamed or unmapped parent
        // doesn't end the search below it.
        if (tree.p) {
            const xcb_window_t* children = xcb_query_tree_children(tree.p);
            pending.insert(pending.end(), children,
                           children + xcb_query_tree_children_length(tree.p));
        }
        Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr)};
        if (!attributes.p || attributes.p->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const QString title = nameOf(window);
        if (prefix ? !title.startsWith(name) : title != name) continue;
        Freed<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
        // Geometry is relative to the parent, so only its size is used. The position comes from
        // translating the window's 0,0 to the root: a borderless child at 10,20 in a window at
        // 100,100 gives 110,120.
        Freed<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root, 0, 0), nullptr)};
        if (geometry.p && origin.p)
            return QRect(origin.p->dst_x, origin.p->dst_y, geometry.p->width, geometry.p->height);
    }
    return std::nullopt;
}

// 0 stands for a failed request as well as for no focus. X can also answer 1 (PointerRoot), which
// is no window id.
uint32_t XServer::focus() const {
    Freed<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return reply.p ? reply.p->focus : 0;
}

// The tolerance is inclusive and alpha is ignored: with 3, a red of 51 matches 54 but not 55.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
