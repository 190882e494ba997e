#include "app/base/Settings.h"

#include "core/ai/AICatalog.h"
#include "core/base/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace Settings {

namespace {

constexpr qint64 largestFile = 1 << 20;

struct Listener {
    QPointer<QObject> context;
    std::function<void()> changed;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> all;
    return all;
}

// Queued: a control that wrote the value is done with its own change first.
void announce() {
    std::erase_if(listeners(), [](const Listener& l) { return !l.context; });
    for (const Listener& l : listeners())
        QMetaObject::invokeMethod(l.context, l.changed, Qt::QueuedConnection);
}

// What identifies one version of the settings file: a rewrite changes one of these.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0, changed = 0;  // nanoseconds
    bool regular = false;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return Stamp{info.st_dev,      info.st_ino,      info.st_size,
                 ns(info.st_mtim), ns(info.st_ctim), S_ISREG(info.st_mode)};
}

struct Store {
    QString path;
    std::unique_ptr<QSettings> settings;
    std::optional<Stamp> stamp;  // of the file `settings` was read from
    bool loaded = false;
    bool warned = false;
};

Store& shared() {
    static Store store;
    if (store.path.isEmpty()) store.path = fileName();
    return store;
}

// Whether the file holds a serialized object ("@Variant(…)"). The settings reader would rebuild it
// from its bytes, of any type, pictures included: a damaged or hostile one crashes the program.
// Kelvane writes only plain values and "@ByteArray(…)".
bool holdsStoredObjects(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(largestFile + 1).contains("@Variant(");
}

// The settings, read again only when the file has changed since. None when the file cannot be
// used (not a regular file, which could block the program for ever, or larger than any settings
// file could be): then every key reads its fallback and nothing is written.
QSettings* store() {
    Store& s = shared();
    const auto now = stampOf(s.path);
    if (s.loaded && now == s.stamp) return s.settings.get();
    s.loaded = true;
    s.stamp = now;
    s.settings.reset();
    const char* unusable = nullptr;
    if (now && !now->regular) {
        unusable = "it is not a regular file";
    } else if (now && now->size > largestFile) {
        unusable = "it is larger than 1 MB";
    } else if (now && holdsStoredObjects(s.path)) {
        unusable = "it holds stored objects Kelvane never writes";
    }
    if (unusable) {
        if (!std::exchange(s.warned, true))
            std::fprintf(stderr, "kelvane: ignoring the settings file %s: %s; using the defaults\n",
                         qPrintable(s.path), unusable);
        return nullptr;
    }
    s.settings = std::make_unique<QSettings>(s.path, QSettings::IniFormat);
    return s.settings.get();
}

// A value as it reads back from a settings file: there, true is "true", 7 is "7" and a
// one-word list is a word.
QString storedText(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QChar(0x1f));
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("@bytes:") + QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

// The settings file's text for `values`, made by the settings writer in a scratch file beside it.
std::optional<QByteArray> settingsText(const QString& path, const QMap<QString, QVariant>& values,
                                       QString* problem) {
    QTemporaryFile scratch(path + QStringLiteral(".new-XXXXXX"));
    if (!scratch.open()) {
        *problem = scratch.errorString();
        return std::nullopt;
    }
    scratch.close();
    {
        QSettings out(scratch.fileName(), QSettings::IniFormat);
        for (auto v = values.begin(); v != values.end(); ++v) out.setValue(v.key(), v.value());
        out.sync();
        if (out.status() != QSettings::NoError) {
            *problem = QStringLiteral("the settings could not be written");
            return std::nullopt;
        }
    }
    QFile file(scratch.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    return file.read(largestFile + 1);
}

// Whether `text`, read as a settings file, holds exactly `values`. It is read from a file of a
// name never used before, as the settings reader keeps what it read of each file it has seen.
bool holdsExactly(const QString& path, const QByteArray& text,
                  const QMap<QString, QVariant>& values) {
    QTemporaryFile scratch(path + QStringLiteral(".check-XXXXXX"));
    if (!scratch.open() || scratch.write(text) != text.size() || !scratch.flush()) return false;
    scratch.close();
    const QSettings back(scratch.fileName(), QSettings::IniFormat);
    if (back.status() != QSettings::NoError || back.allKeys().size() != values.size()) return false;
    for (auto v = values.begin(); v != values.end(); ++v)
        if (storedText(back.value(v.key())) != storedText(v.value())) return false;
    return true;
}

// Replaces the settings file with `values`, or leaves it as it was: a full disk must never turn a
// good file into a short one, as the file holds every upload's delete token. The new text is
// made and read back in scratch files first, then written whole, checked to its last byte,
// synced and renamed over the old one. The file is the user's alone (mode 0600).
bool writeChecked(const QString& path, const QMap<QString, QVariant>& values, QString* problem) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto text = settingsText(path, values, problem);
    if (!text) return false;
    if (text->size() > largestFile || !holdsExactly(path, *text, values)) {
        *problem = QStringLiteral("the new settings did not read back whole (is the disk full?)");
        return false;
    }
    std::string why;
    if (!writeWholeFile(QFile::encodeName(path).toStdString(),
                        std::string_view(text->constData(), size_t(text->size())), &why, 0600)) {
        *problem = QString::fromStdString(why);
        return false;
    }
    return true;
}

// Settings files store plain text, so a value may come back as a string; only the exact spelling
// of the type counts, never a guess ("banana" is not true).
std::optional<QVariant> coerce(const QVariant& value, Type type) {
    const int id = value.typeId();
    const bool text = id == QMetaType::QString;
    switch (type) {
        case Type::boolean:
            if (id == QMetaType::Bool) return value;
            if (text && (value.toString() == u"true" || value.toString() == u"false"))
                return QVariant(value.toString() == u"true");
            return std::nullopt;
        case Type::integer: {
            if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt)
                return QVariant(value.toLongLong());
            bool ok = false;
            const qint64 number = text ? value.toString().trimmed().toLongLong(&ok) : 0;
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        case Type::string:
            return text ? std::optional<QVariant>(value) : std::nullopt;
        case Type::stringList:
            // A one-word list reads back from a settings file as a plain string.
            if (id == QMetaType::QStringList) return value;
            if (text) return QVariant(QStringList{value.toString()});
            return std::nullopt;
        case Type::data:
            return id == QMetaType::QByteArray ? std::optional<QVariant>(value) : std::nullopt;
    }
    return std::nullopt;
}

QVariant read(const Key& key) {
    return stored(key).value_or(key.fallback);
}

}  // namespace

QString fileName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Kelvane/Kelvane.conf");
}

std::optional<QVariant> stored(const Key& key) {
    QSettings* settings = store();
    if (!settings) return std::nullopt;
    const QVariant value = settings->value(QLatin1String(key.name));
    if (!value.isValid()) return std::nullopt;
    return coerce(value, key.type);
}

bool boolean(const Key& key) {
    return read(key).toBool();
}
QString string(const Key& key) {
    return read(key).toString();
}
QStringList stringList(const Key& key) {
    return read(key).toStringList();
}
qint64 integer(const Key& key) {
    return read(key).toLongLong();
}
QByteArray data(const Key& key) {
    return read(key).toByteArray();
}

void set(const Key& key, const QVariant& value) {
    QSettings* settings = store();
    if (!settings) return;
    QMap<QString, QVariant> values;
    for (const QString& name : settings->allKeys()) values.insert(name, settings->value(name));
    values.insert(QLatin1String(key.name), value);
    QString problem;
    if (!writeChecked(shared().path, values, &problem))
        std::fprintf(stderr, "kelvane: couldn't save the settings in %s: %s; they are as before\n",
                     qPrintable(shared().path), qPrintable(problem));
    shared().loaded = false;  // read afresh: the file is new
    announce();
}

void onChange(QObject* context, std::function<void()> changed) {
    if (context) listeners().push_back({context, std::move(changed)});
}

bool toggle(const Key& key) {
    const bool now = !boolean(key);
    set(key, now);
    return now;
}

UpdateModeValue updateMode() {
    const QString mode = string(UpdateMode);
    if (mode == u"automatic") return UpdateModeValue::automatic;
    if (mode == u"off") return UpdateModeValue::off;
    return UpdateModeValue::notify;
}

int videoSeconds() {
    return AICatalog::videoSecondsFor(integer(AiVideoDuration));
}

QString aiChatModel() {
    return AICatalog::chatModelFor(string(AiChatModel));
}

const AIModel& aiEditModel() {
    return AICatalog::editModelFor(string(AiEditModel));
}

const AIModel& aiVideoModel() {
    return AICatalog::videoModelFor(string(AiVideoModel));
}

ChatProvider chatProvider() {
    return string(AiChatProvider) == u"openai-compatible" ? ChatProvider::openAICompatible
                                                          : ChatProvider::zentrik;
}

}  // namespace Settings
