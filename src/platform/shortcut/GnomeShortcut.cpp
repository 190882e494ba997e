/*
 * Keeps Kelvane's shortcut in GSettings in two places: an entry with name, command and binding at
 * a fixed path, and GNOME's list of such paths. `add` fills the entry before listing it, and
 * `remove` takes it off the list before clearing it, so a listed path is not left pointing at an
 * entry still to be filled. Every method that opens settings first asks `available`, because GLib
 * ends the program on a missing schema.
 */
#include "platform/shortcut/GnomeShortcut.h"

#include <QKeySequence>

#include <memory>
#include <vector>

// GLib's headers name a structure member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

constexpr char listSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char listKey[] = "custom-keybindings";
constexpr char entrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// The keys `add` writes and `remove` resets; a key added to one must be added to the other.
constexpr const char* entryKeys[] = {"name", "command", "binding"};

// `g_settings_new` hands its caller a reference, which this gives back when the pointer goes out
// of scope.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

// GLib aborts the program on a schema it does not know: asked first.
bool installed(const char* schemaId) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // TRUE searches the parent sources too. The lookup returns a reference to release, while the
    // default source belongs to GLib.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

QStringList entries(GSettings* list) {
    // The array is a copy the caller owns; its strings are turned into QStrings before it is
    // freed.
    gchar** paths = g_settings_get_strv(list, listKey);
    QStringList found;
    for (gchar** path = paths; path && *path; ++path) found << QString::fromUtf8(*path);
    g_strfreev(paths);
    return found;
}

bool setEntries(GSettings* list, const QStringList& paths) {
    // Owns the UTF-8 text that `values` points into, so it must outlive the call to GLib. The null
    // pointer at the end marks the end of the array.
    std::vector<QByteArray> bytes;
    for (const QString& path : paths) bytes.push_back(path.toUtf8());
    std::vector<const gchar*> values;
    for (const QByteArray& path : bytes) values.push_back(path.constData());
    values.push_back(nullptr);
    return g_settings_set_strv(list, listKey, values.data());
}

// GLib's setters return false when a key is not writable, which is what leads here.
Failure notWritable() {
    return Failure{
        QStringLiteral("GNOME's keyboard shortcuts could not be changed (they are "
                       "locked by the administrator)")};
}

}  // namespace

bool GnomeShortcut::available() {
    return installed(listSchema) && installed(entrySchema);
}

QString GnomeShortcut::accelerator(QKeyCombination keys) {
    const QString key = keysymName(keys.key());
    // Without this, modifiers alone would pass for a binding; `add` relies on the empty string to
    // refuse the key.
    if (key.isEmpty()) return {};
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    QString name;
    if (modifiers & Qt::ControlModifier) name += QStringLiteral("<Control>");
    if (modifiers & Qt::ShiftModifier) name += QStringLiteral("<Shift>");
    if (modifiers & Qt::AltModifier) name += QStringLiteral("<Alt>");
    if (modifiers & Qt::MetaModifier) name += QStringLiteral("<Super>");
    return name + key;
}

bool GnomeShortcut::added() const {
    if (!available()) return false;
    const SettingsPtr list(g_settings_new(listSchema));
    return entries(list.get()).contains(QLatin1String(path));
}

Status GnomeShortcut::add(QKeyCombination keys, const QStringList& command) {
    const QString binding = accelerator(keys);
    if (binding.isEmpty() || command.isEmpty())
        return Failure{QStringLiteral("GNOME cannot bind this key combination")};
    if (!available())
        return Failure{QStringLiteral("GNOME's keyboard shortcuts are not installed here")};
    // The entry's schema has no path of its own, so one must be given. The fixed path makes a
    // second `add` overwrite the first.
    const SettingsPtr entry(g_settings_new_with_path(entrySchema, path));
    const QByteArray run = shellLine(command).toUtf8();
    const QByteArray accelerator = binding.toUtf8();
    if (!g_settings_set_string(entry.get(), "name", "Capture Area (Kelvane)") ||
        !g_settings_set_string(entry.get(), "command", run.constData()) ||
        !g_settings_set_string(entry.get(), "binding", accelerator.constData()))
        return notWritable();
    const SettingsPtr list(g_settings_new(listSchema));
    QStringList paths = entries(list.get());
    // Listed once: adding again changes the entry and leaves the list alone.
    if (!paths.contains(QLatin1String(path)) &&
        !setEntries(list.get(), paths << QLatin1String(path)))
        return notWritable();
    // GSettings writes in the background; this waits until the changes are handed over, so they
    // survive the program's exit.
    g_settings_sync();
    return succeeded();
}

Status GnomeShortcut::remove() {
    // Without the schemas there is nothing to remove, which counts as success.
    if (!available()) return succeeded();
    const SettingsPtr list(g_settings_new(listSchema));
    QStringList paths = entries(list.get());
    // The list is written back just when Kelvane's path was in it; the other paths keep their
    // order.
    if (paths.removeAll(QLatin1String(path)) > 0 && !setEntries(list.get(), paths))
        return notWritable();
    const SettingsPtr entry(g_settings_new_with_path(entrySchema, path));
    for (const char* key : entryKeys) g_settings_reset(entry.get(), key);
    g_settings_sync();
    return succeeded();
}

DesktopShortcut::Instructions GnomeShortcut::instructions(QKeyCombination keys,
                                                          const QStringList& command) const {
    return {QStringLiteral("In Settings → Keyboard → View and Customize Shortcuts → Custom "
                           "Shortcuts, add one for %1 with this command:")
                .arg(QKeySequence(keys).toString(QKeySequence::NativeText)),
            shellLine(command)};
}
