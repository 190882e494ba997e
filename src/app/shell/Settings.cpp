/*
 * Reads and writes typed preferences kept by QSettings. The typed getters go through read(), which
 * takes the stored value if it fits the key's declared type and the key's fallback otherwise, so a
 * value of the wrong type counts as missing. No value is cached here: each access opens the store
 * anew.
 */
#include "shell/Settings.h"

#include <QSettings>

#include <memory>

namespace Settings {

namespace {

std::unique_ptr<QSettings> store() {
    return std::make_unique<QSettings>(QStringLiteral("Kelvane"), QStringLiteral("Kelvane"));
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
            // The whole trimmed text must be a whole number: " 42 " gives 42, while "4.5" and ""
            // leave `ok` false and give nothing.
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

// Gives nothing both for a key that was never set and for a value that does not fit its type,
// without applying the fallback, so a caller can tell a stored choice from a default.
std::optional<QVariant> stored(const Key& key) {
    const QVariant value = store()->value(QLatin1String(key.name));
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

// The value is not checked against `key.type` here; one that coerce() refuses reads back as the
// fallback.
void set(const Key& key, const QVariant& value) {
    const auto settings = store();
    settings->setValue(QLatin1String(key.name), value);
    settings->sync();
}

bool toggle(const Key& key) {
    // Flips the value in effect, fallback included: an unset key whose fallback is true is stored
    // as false.
    const bool now = !boolean(key);
    set(key, now);
    return now;
}

UpdateModeValue updateMode() {
    const QString mode = string(UpdateMode);
    if (mode == u"automatic") return UpdateModeValue::automatic;
    if (mode == u"off") return UpdateModeValue::off;
    // Any other text, a misspelt one too, means notify.
    return UpdateModeValue::notify;
}

int videoSeconds() {
    // Only two lengths come out: 7 gives 5, and 30 gives 10.
    return integer(AiVideoDuration) >= 10 ? 10 : 5;
}

}  // namespace Settings
