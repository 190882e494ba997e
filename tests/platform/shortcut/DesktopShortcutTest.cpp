// The desktops' own keyboard shortcuts: the lines given for sway and Hyprland, the words a shell
// reads, and GNOME's custom shortcuts written through GLib's settings (in memory here).
#include "platform/shortcut/ConfigShortcut.h"
#include "platform/shortcut/GnomeShortcut.h"

#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const QKeyCombination captureKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_9);
const QStringList command{QStringLiteral("/usr/bin/kelvane"), QStringLiteral("--capture")};

// Words without special characters stay bare and the others go into single quotes, where a shell
// expands nothing. A single quote cannot stand inside them, so it's closes the quotes, adds an
// escaped quote and opens them again. An empty argument becomes '' because it would otherwise
// vanish from the command.
TEST(DesktopShortcut, ShellWordsKeepEveryArgumentWhole) {
    const struct {
        const char* argument;
        const char* word;
    } cases[] = {
        {"/usr/bin/kelvane", "/usr/bin/kelvane"},           {"--capture", "--capture"},
        {"/opt/My Apps/kelvane", "'/opt/My Apps/kelvane'"}, {"it's", "'it'\\''s'"},
        {"$(touch x);`id`", "'$(touch x);`id`'"},           {"", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopShortcut::shellWord(QString::fromUtf8(c.argument)).toStdString(), c.word)
            << c.argument;
}

TEST(DesktopShortcut, ConfigurationLinesForEachDesktop) {
    // Sway joins modifiers and key with plus signs, calls Alt Mod1 and Meta Mod4, and gets the
    // letter in lower case; Hyprland gets the modifiers split by spaces and the key after a comma.
    // For any other desktop the line is the bare command, without the keys.
    const struct {
        ConfigShortcut::Desktop desktop;
        QKeyCombination keys;
        const char* line;
    } cases[] = {
        {ConfigShortcut::Desktop::sway, captureKeys,
         "bindsym Ctrl+Shift+9 exec /usr/bin/kelvane --capture"},
        {ConfigShortcut::Desktop::sway,
         QKeyCombination(Qt::MetaModifier | Qt::AltModifier, Qt::Key_P),
         "bindsym Mod1+Mod4+p exec /usr/bin/kelvane --capture"},
        {ConfigShortcut::Desktop::hyprland, captureKeys,
         "bind = CTRL SHIFT, 9, exec, /usr/bin/kelvane --capture"},
        {ConfigShortcut::Desktop::other, captureKeys, "/usr/bin/kelvane --capture"},
    };
    for (const auto& c : cases) {
        ConfigShortcut shortcut(c.desktop);
        // None of these desktops can be changed from here, so add() has to fail and the
        // instructions are what the user gets.
        EXPECT_FALSE(shortcut.canAdd());
        EXPECT_FALSE(shortcut.add(c.keys, command).ok());
        const auto steps = shortcut.instructions(c.keys, command);
        EXPECT_EQ(steps.line.toStdString(), c.line);
        EXPECT_FALSE(steps.how.isEmpty());
    }
    // A line break would end the configuration line early: no line, and why.
    for (const auto desktop : {ConfigShortcut::Desktop::sway, ConfigShortcut::Desktop::hyprland}) {
        // The break sits inside the program's path, so it reaches the line through an ordinary
        // argument.
        const auto steps = ConfigShortcut(desktop).instructions(
            captureKeys, {QStringLiteral("/opt/a\nb/kelvane"), QStringLiteral("--capture")});
        EXPECT_TRUE(steps.line.isEmpty()) << steps.line.toStdString();
        EXPECT_TRUE(steps.how.contains(u"line break"));
    }
}

TEST(DesktopShortcut, GnomeAcceleratorNames) {
    EXPECT_EQ(GnomeShortcut::accelerator(captureKeys), QStringLiteral("<Control><Shift>9"));
    EXPECT_EQ(GnomeShortcut::accelerator(QKeyCombination(Qt::MetaModifier, Qt::Key_Print)),
              QStringLiteral("<Super>Print"));
    EXPECT_EQ(GnomeShortcut::accelerator(QKeyCombination(Qt::AltModifier, Qt::Key_F5)),
              QStringLiteral("<Alt>F5"));
    // An empty string is the answer for keys that get no accelerator name, here Space.
    EXPECT_TRUE(
        GnomeShortcut::accelerator(QKeyCombination(Qt::ControlModifier, Qt::Key_Space)).isEmpty());
}

// Reads the list through a settings object of its own, so the tests see what was really stored and
// not what a GnomeShortcut believes. The caller gets copies; the array and the object are freed
// here.
QStringList customShortcuts() {
    GSettings* list = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    gchar** paths = g_settings_get_strv(list, "custom-keybindings");
    QStringList found;
    // The array from GLib ends with a null pointer, so an empty list runs the loop zero times.
    for (gchar** path = paths; *path; ++path) found << QString::fromUtf8(*path);
    g_strfreev(paths);
    g_object_unref(list);
    return found;
}

QString entryKey(const char* key) {
    // The schema of a single shortcut has no fixed path, as there can be many of them, so the path
    // must be given along with it.
    GSettings* entry = g_settings_new_with_path(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", GnomeShortcut::path);
    gchar* value = g_settings_get_string(entry, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    g_object_unref(entry);
    return text;
}

// Added beside the user's own shortcuts, once however often it is added, and taken away without
// touching theirs.
TEST(DesktopShortcut, GnomeShortcutIsAddedBesideTheUsersOwnAndRemovedAgain) {
    // Has to come before the first use of GSettings, which picks its backend once and keeps it.
    // Without it the test would write into the real settings of whoever runs it.
    qputenv("GSETTINGS_BACKEND", "memory");
    // g_settings_new() aborts the whole program when a schema is not installed, so this check must
    // stand before the first call.
    if (!GnomeShortcut::available()) GTEST_SKIP() << "GNOME's settings schemas are not installed";
    const QString mine =
        QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
    GSettings* list = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    // GLib takes a string array without a length, so the null at the end is needed.
    const gchar* users[] = {
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", nullptr};
    g_settings_set_strv(list, "custom-keybindings", users);
    g_object_unref(list);

    GnomeShortcut shortcut;
    // The list already holds the user's entry, so added() must look for its own path and not just
    // for a list that isn't empty.
    EXPECT_FALSE(shortcut.added());
    const QStringList spaced{QStringLiteral("/opt/My Apps/kelvane"), QStringLiteral("--capture")};
    ASSERT_TRUE(shortcut.add(captureKeys, spaced).ok());
    // The second call must leave the list as it is; a duplicate would show in the comparison
    // below.
    ASSERT_TRUE(shortcut.add(captureKeys, spaced).ok());
    EXPECT_TRUE(shortcut.added());
    EXPECT_EQ(customShortcuts(), (QStringList{mine, QLatin1String(GnomeShortcut::path)}));
    EXPECT_EQ(entryKey("binding"), QStringLiteral("<Control><Shift>9"));
    // GNOME keeps the command as one string, so the path with a space is quoted and the plain
    // argument is not.
    EXPECT_EQ(entryKey("command"), QStringLiteral("'/opt/My Apps/kelvane' --capture"));
    EXPECT_FALSE(entryKey("name").isEmpty());

    ASSERT_TRUE(shortcut.remove().ok());
    EXPECT_FALSE(shortcut.added());
    EXPECT_EQ(customShortcuts(), QStringList{mine});
    // Taking the path off the list is not enough: the entry's own keys must be cleared too, or the
    // old command would still be read here.
    EXPECT_TRUE(entryKey("command").isEmpty());
}

}  // namespace
