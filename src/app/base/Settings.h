#pragma once

#include "core/saving/SaveName.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

struct AIModel;

// The user's settings, in the settings file of organisation and application "Kelvane"
// (fileName()). Every read asks the store at the moment of use; the store reads the file again
// whenever it has changed. A value of the wrong type reads as its type's empty value and then
// takes the fallback listed here. A settings file that is not a regular file, is over 1 MB or
// holds a serialized object ("@Variant", never written here) is ignored with one warning, before
// anything opens it: every key reads its fallback and nothing is written. A write replaces the
// file whole or not at all (a full disk leaves it as it was, with a warning). The file is the
// user's alone (mode 0600).
namespace Settings {

enum class Type { boolean, string, stringList, integer, data };

struct Key {
    const char* name;
    Type type;
    QVariant fallback;  // what a reader gets when the key is absent or unreadable
};

// Every key the program reads or writes.
inline const Key BrightMode{"BrightMode", Type::boolean, false};
inline const Key ButtonNames{"ButtonNames", Type::boolean, false};
inline const Key HidePersonalInfo{"HidePersonalInfo", Type::boolean, false};
inline const Key ShowMagnifier{"ShowMagnifier", Type::boolean, false};
// Whether the note of a first start on Wayland was shown.
inline const Key WaylandNoteShown{"WaylandNoteShown", Type::boolean, false};
// How many captures showed the hint on how to choose an area.
inline const Key CaptureHintsShown{"CaptureHintsShown", Type::integer, 0};
// How Ctrl+S saves: "ask" (the save dialog) or "folder" (into SaveFolder, without asking).
inline const Key SaveMode{"SaveMode", Type::string, QStringLiteral("ask")};
// Where pictures go without asking; none: the Pictures folder, else the home folder.
inline const Key SaveFolder{"SaveFolder", Type::string, QVariant()};
// Their names (SaveName's fields) and format ("png" or "jpeg").
inline const Key SaveNamePattern{"SaveNamePattern", Type::string, SaveName::defaultPattern};
inline const Key SaveFormat{"SaveFormat", Type::string, QStringLiteral("png")};
// What Return does in the editor: "copy", or "copy-and-save" (into the folder as well).
inline const Key AfterReturn{"AfterReturn", Type::string, QStringLiteral("copy")};
// The area last chosen in an editor, "X,Y,W,H" in pixels of the desktop, for "Capture Last Area".
inline const Key LastArea{"LastArea", Type::string, QVariant()};
// The languages text is recognised in, by Tesseract's names, the first the main one; none: the
// user's own language when its data is installed, and English.
inline const Key TextLanguages{"TextLanguages", Type::stringList, QStringList()};
inline const Key Keywords{"Keywords", Type::stringList, QStringList()};
inline const Key UploadLifetime{"UploadLifetime", Type::string, QStringLiteral("24h")};
inline const Key Uploads{"Uploads", Type::data, QByteArray()};
inline const Key UpdateMode{"UpdateMode", Type::string, QStringLiteral("notify")};
inline const Key CountUsage{"CountUsage", Type::boolean, true};
inline const Key LastCountedDay{"LastCountedDay", Type::string, QVariant()};
inline const Key InstallId{"InstallId", Type::string, QVariant()};
inline const Key AiChatModel{"AiChatModel", Type::string, QVariant()};
inline const Key AiEditModel{"AiEditModel", Type::string, QVariant()};
inline const Key AiVideoModel{"AiVideoModel", Type::string, QVariant()};
inline const Key AiVideoDuration{"AiVideoDuration", Type::integer, 0};
// Who answers Ask AI: "zentrik" (the relay) or "openai-compatible" (a chat server of the
// user's choice, at AiChatServer with the model AiChatServerModel).
inline const Key AiChatProvider{"AiChatProvider", Type::string, QStringLiteral("zentrik")};
inline const Key AiChatServer{"AiChatServer", Type::string,
                              QStringLiteral("http://localhost:11434/v1")};
inline const Key AiChatServerModel{"AiChatServerModel", Type::string, QVariant()};
// Screen recordings: "webm" (VP9) or "mp4" (H.264); 30 or 60 frames a second; whether the
// pointer is drawn in; how many minutes a recording runs at most before it stops by itself.
inline const Key RecordFormat{"RecordFormat", Type::string, QStringLiteral("webm")};
inline const Key RecordFrameRate{"RecordFrameRate", Type::integer, 30};
inline const Key RecordPointer{"RecordPointer", Type::boolean, true};
inline const Key RecordMinutes{"RecordMinutes", Type::integer, 10};

// $XDG_CONFIG_HOME/Kelvane/Kelvane.conf (~/.config when unset), worked out without opening it.
QString fileName();

// The stored value when it has the key's type; nothing when absent or of another type.
std::optional<QVariant> stored(const Key& key);

bool boolean(const Key& key);
QString string(const Key& key);  // empty when absent and the key has no fallback
QStringList stringList(const Key& key);
qint64 integer(const Key& key);
QByteArray data(const Key& key);

void set(const Key& key, const QVariant& value);
bool toggle(const Key& key);  // stores and returns the opposite of the value read

// Runs `changed` on the main thread after each `set`, while `context` lives, so that what shows
// settings follows changes made elsewhere in the program. Main thread only.
void onChange(QObject* context, std::function<void()> changed);

// The derived readings other parts of the program share.
enum class UpdateModeValue { notify, automatic, off };
UpdateModeValue updateMode();
int videoSeconds();  // 5 or 10
// The chat model id for the relay (any id that is not blank, else the catalog's default), and
// the catalog's edit and video models the settings choose.
QString aiChatModel();
const AIModel& aiEditModel();
const AIModel& aiVideoModel();
enum class ChatProvider { zentrik, openAICompatible };
ChatProvider chatProvider();

}  // namespace Settings
