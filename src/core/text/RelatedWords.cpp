/*
 * Tells whether words are related in meaning to a query, using a gzip-compressed table that gives
 * each sense its parent senses and each word its senses. The shared table is unpacked and parsed
 * on first use into flat arrays addressed by offsets. A matcher turns the query into target
 * senses, then climbs from the senses of each tested word to see whether it meets one. The file's
 * path must be set before the shared table is first asked for, since a failed read is remembered
 * and not tried again.
 */
#include "core/text/RelatedWords.h"

#include "core/text/CodePoints.h"

#include <QByteArrayView>
#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

QString& sharedFile() {
    static QString path;
    return path;
}

// A decimal number with an optional sign; nothing for anything else or what overflows an int.
std::optional<qint64> decimal(QByteArrayView text) {
    if (text.startsWith('+') || text.startsWith('-')) {
        const QByteArrayView digits = text.sliced(1);
        // A second sign is refused, so "+-5" is no number and the recursion goes one level deep at
        // most.
        if (digits.startsWith('+') || digits.startsWith('-')) return std::nullopt;
        const auto magnitude = decimal(digits);
        if (!magnitude) return std::nullopt;
        return text[0] == '-' ? -*magnitude : *magnitude;
    }
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow, and callers can narrow
        // the result to int without loss.
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return value;
}

// The numbers of a comma-separated list; empty pieces and pieces that are not numbers are
// skipped.
void appendNumbers(QByteArrayView line, std::vector<int>& out) {
    while (true) {
        const qsizetype comma = line.indexOf(',');
        if (const auto n = decimal(comma < 0 ? line : line.first(comma))) out.push_back(int(*n));
        if (comma < 0) return;
        line = line.sliced(comma + 1);
    }
}

// Skips a zero-terminated header field from `p`; past the end when it has no terminator.
qsizetype skipZeroTerminated(const QByteArray& bytes, qsizetype p) {
    // `p` may already be past the end after an earlier field; it then stays past it, and the
    // caller's check against the end catches both cases.
    const qsizetype zero = p < bytes.size() ? bytes.indexOf('\0', p) : -1;
    return zero < 0 ? bytes.size() + 1 : zero + 1;
}

}  // namespace

namespace {

struct SharedTable {
    std::mutex reading;  // held while the file is read, so it is read once
    std::mutex lock;     // guards the rest, never held long
    std::shared_ptr<const RelatedWords> table;
    bool broken = false;
};

SharedTable& sharedTable() {
    static SharedTable shared;
    return shared;
}

}  // namespace

void RelatedWords::setSharedFile(const QString& path) {
    sharedFile() = path;
}

// Threads that ask together wait on `reading`, and the later ones find the table or the failure
// the first one left. The locks are taken in the order `reading`, then `lock`; the other way round
// could deadlock.
std::shared_ptr<const RelatedWords> RelatedWords::shared() {
    SharedTable& shared = sharedTable();
    const std::lock_guard reading(shared.reading);
    if (auto table = loaded(); table || shared.broken) return table;
    std::optional<RelatedWords> read;
    QFile file(sharedFile());
    // Far beyond the real table; a file this big is not ours.
    if (!sharedFile().isEmpty() && file.open(QIODevice::ReadOnly) && file.size() <= maxText)
        read = fromGzip(file.readAll());
    // Taken only to publish the result, so loaded() does not wait while the file is read and
    // unpacked.
    const std::lock_guard guard(shared.lock);
    shared.broken = !read;
    if (read) shared.table = std::make_shared<const RelatedWords>(std::move(*read));
    return shared.table;
}

std::shared_ptr<const RelatedWords> RelatedWords::loaded() {
    SharedTable& shared = sharedTable();
    const std::lock_guard guard(shared.lock);
    return shared.table;
}

// Whoever still holds the table keeps it alive. `broken` is left alone, so the next call to
// shared() reads the file again.
void RelatedWords::releaseShared() {
    std::shared_ptr<const RelatedWords> table;
    {
        SharedTable& shared = sharedTable();
        const std::lock_guard guard(shared.lock);
        table = std::move(shared.table);
    }
    // Freed here, outside the lock, when no one else holds it.
}

// Walks the gzip header by hand and inflates the raw deflate data behind it. Gives nothing for a
// damaged or cut-off stream, or for one that does not fit in `limit` bytes. Ten header bytes,
// eight trailing ones and at least one of data make 19 the shortest input.
std::optional<QByteArray> RelatedWords::gunzip(const QByteArray& bytes, qsizetype limit) {
    const auto byte = [&](qsizetype i) { return quint8(bytes[i]); };
    if (bytes.size() < 19 || byte(0) != 0x1f || byte(1) != 0x8b || byte(2) != 8) {
        return std::nullopt;
    }
    const quint8 flags = byte(3);
    qsizetype p = 10;
    // The optional fields come in a fixed order: extra data, name, comment, header checksum. Extra
    // data has a two-byte length, low byte first, so 5 and 0 put `p` at 12 + 5 = 17.
    if (flags & 4) p = 12 + (byte(10) | byte(11) << 8);
    if (flags & 8) p = skipZeroTerminated(bytes, p);
    if (flags & 16) p = skipZeroTerminated(bytes, p);
    if (flags & 2) p += 2;
    // The last eight bytes are gzip's checksum and length, not deflate data.
    const qsizetype end = bytes.size() - 8;
    if (p >= end) return std::nullopt;

    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, the header having been skipped
    // above.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + p));
    stream.avail_in = uInt(end - p);
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype have = out.size();
        // The buffer starts at 64 KiB and doubles, to 128 and then 256 KiB, but does not grow past
        // `limit`. With no room left the loop ends without a stream end, and the result is
        // nothing.
        const qsizetype room =
            std::min<qsizetype>(std::max<qsizetype>(have, 1 << 16), limit - have);
        if (room <= 0) break;
        out.resize(have + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cut back to what was really written, so the next round appends right behind it.
        out.resize(have + room - qsizetype(stream.avail_out));
        // With its input used up, zlib may still hold output for a full buffer: only a call
        // that had room and made none, or took the last input without filling the room, ends.
        if (status == Z_BUF_ERROR ||
            (status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0))
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<RelatedWords> RelatedWords::fromGzip(const QByteArray& bytes) {
    const auto text = gunzip(bytes);
    if (!text) return std::nullopt;
    RelatedWords table;
    if (!table.parse(*text)) return std::nullopt;
    return table;
}

// The layout is a first line that is skipped, "S n", n lines of parent senses, another skipped
// line, then one line per word: the form, a tab and its senses. With n = 2, the words start at the
// sixth line. A table that ends after the parents is accepted.
bool RelatedWords::parse(const QByteArray& text) {
    if (!QByteArrayView(text).isValidUtf8()) return false;
    const qsizetype lines = text.count('\n') + 1;
    if (lines < 3) return false;
    QByteArrayView rest(text);
    const auto nextLine = [&rest] {
        const qsizetype feed = rest.indexOf('\n');
        const QByteArrayView line = feed < 0 ? rest : rest.first(feed);
        rest = feed < 0 ? QByteArrayView() : rest.sliced(feed + 1);
        return line;
    };
    nextLine();
    const QByteArrayView count = nextLine();
    if (!count.startsWith("S ")) return false;
    const auto n = decimal(count.sliced(2));
    // Checked against the lines there are before anything is allocated for them.
    if (!n || *n < 0 || lines < *n + 2) return false;

    parentStart_.reserve(size_t(*n) + 1);
    for (qint64 s = 0; s < *n; ++s) {
        appendNumbers(nextLine(), parentList_);
        // Notes where this sense's parents end. ancestors() reads the parents of sense f from
        // entry f up to entry f + 1, so a sense without parents still needs its entry.
        parentStart_.push_back(int(parentList_.size()));
    }
    if (lines == *n + 2) return true;
    nextLine();
    words_.reserve(size_t(lines - *n - 3));
    for (qsizetype line = *n + 3; line < lines; ++line) {
        const QByteArrayView entry = nextLine();
        const qsizetype tab = entry.indexOf('\t');
        // Passes over lines without a tab, such as the empty one after a final line feed.
        if (tab < 0) continue;
        // Holds offsets rather than pointers, because both arrays still grow and may move. The two
        // lengths are filled in once the entry has been appended.
        Word word{quint32(text_.size()), 0, quint32(senseList_.size()), 0};
        text_.append(QString::fromUtf8(entry.first(tab)));
        appendNumbers(entry.sliced(tab + 1), senseList_);
        word.length = quint32(text_.size()) - word.start;
        word.senses = quint32(senseList_.size()) - word.senseStart;
        words_.push_back(word);
    }
    // A form given twice means what its last line says.
    std::stable_sort(words_.begin(), words_.end(),
                     [this](const Word& a, const Word& b) { return textOf(a) < textOf(b); });
    // Run backwards, unique keeps the first of equals it meets, which after the stable sort is the
    // last one in the file. The kept words gather at the end, and `last.base()` points to the
    // first of them.
    const auto last =
        std::unique(words_.rbegin(), words_.rend(),
                    [this](const Word& a, const Word& b) { return textOf(a) == textOf(b); });
    words_.erase(words_.begin(), last.base());
    words_.shrink_to_fit();
    text_.squeeze();
    senseList_.shrink_to_fit();
    return true;
}

const QSet<QString>& RelatedWords::catchAll() {
    static const QSet<QString> words{
        "thing",     "things",   "stuff",      "object", "objects", "item",  "items", "entity",
        "something", "anything", "everything", "matter", "part",    "parts", "kind",  "sort",
        "type",      "way",      "piece",      "unit",   "whole",   "group", "set"};
    return words;
}

// Drops whatever is not a letter from both ends and leaves the inside alone: "(Dog's2)" becomes
// "dog's". It steps by code points so that a surrogate pair is not split. Text without letters
// becomes empty.
QString RelatedWords::clean(const QString& word) {
    qsizetype start = 0, end = word.size();
    while (start < end) {
        const auto [c, next] = CodePoints::at(word, start);
        if (QChar::isLetter(c)) break;
        start = next;
    }
    while (end > start) {
        const auto [c, previous] = CodePoints::before(word, end);
        if (QChar::isLetter(c)) break;
        end = previous;
    }
    return word.mid(start, end - start).toLower();
}

std::optional<QList<int>> RelatedWords::find(const QString& form) const {
    // The comparison must order words as parse() sorted them, or the binary search misses entries.
    const auto it =
        std::lower_bound(words_.begin(), words_.end(), QStringView(form),
                         [this](const Word& w, QStringView f) { return textOf(w) < f; });
    if (it == words_.end() || textOf(*it) != form) return std::nullopt;
    const auto first = senseList_.begin() + it->senseStart;
    return QList<int>(first, first + it->senses);
}

// Tries the word as written, then possible singulars, and takes the first form the table knows:
// "berries" leads to "berry", "wolves" to "wolf", "knives" through "knif" to "knife". A known form
// with no senses also ends the search.
QList<int> RelatedWords::senses(const QString& word) const {
    const qsizetype n = word.toUcs4().size();
    QStringList forms{word};
    if (n > 4 && word.endsWith(QLatin1String("ies"))) forms.append(word.chopped(3) + u'y');
    if (n > 4 && word.endsWith(QLatin1String("ves"))) {
        forms.append(word.chopped(3) + u'f');
        forms.append(word.chopped(3) + QLatin1String("fe"));
    }
    if (n > 3 && word.endsWith(QLatin1String("es"))) forms.append(word.chopped(2));
    if (n > 3 && word.endsWith(u's')) forms.append(word.chopped(1));
    for (const QString& form : forms) {
        if (auto found = find(form)) return *found;
    }
    return {};
}

// Climbs level by level and maps each ancestor to its shortest distance. An ancestor already met
// is not followed again, so a loop in the table cannot keep this running.
std::unordered_map<int, int> RelatedWords::ancestors(int sense, int depth) const {
    std::unordered_map<int, int> result;
    std::vector<int> frontier{sense}, next;
    for (int level = 1; level <= depth && !frontier.empty(); ++level) {
        next.clear();
        for (int f : frontier) {
            // Parent numbers come from the file unchecked; one outside the table is reported as an
            // ancestor but has no parents of its own to follow.
            if (f < 0 || f >= senseCount()) continue;
            for (int i = parentStart_[f]; i < parentStart_[f + 1]; ++i) {
                const int parent = parentList_[size_t(i)];
                if (result.emplace(parent, level).second) next.push_back(parent);
            }
        }
        std::swap(frontier, next);
    }
    return result;
}

std::optional<RelatedWords::Matcher> RelatedWords::matcher(const QString& query) const {
    const QString c = clean(query);
    if (catchAll().contains(c)) return std::nullopt;
    QSet<int> targets;
    for (int sense : senses(c)) {
        // A sense with fewer than four ancestors sits so near the top that too much would count as
        // related to it.
        if (ancestors(sense, 64).size() >= 4) targets.insert(sense);
    }
    if (targets.isEmpty()) return std::nullopt;
    // Also accepts senses up to two levels above a target, so a slightly broader word than the
    // query still matches.
    QSet<int> near;
    for (int target : targets) {
        for (const auto& [sense, distance] : ancestors(target, 2)) near.insert(sense);
    }
    // Shared by all copies of the matcher and not locked, so they must stay on one thread.
    auto cache = std::make_shared<QHash<QString, bool>>();
    // Holds a bare pointer to this table: the caller must keep the table alive, and in place, for
    // as long as the matcher is used.
    return [this, targets, near, cache](const QString& word) {
        const QString k = clean(word);
        if (k.toUcs4().size() <= 1) return false;
        if (const auto it = cache->constFind(k); it != cache->constEnd()) return *it;
        const auto relatedSense = [&](int e) {
            // Reaches further down than up: a word may lie as many as 14 levels below a target,
            // but only two above one.
            if (targets.contains(e) || near.contains(e)) return true;
            for (const auto& [up, distance] : ancestors(e, 14)) {
                if (targets.contains(up)) return true;
            }
            return false;
        };
        const QList<int> meanings = senses(k);
        const bool related = std::any_of(meanings.begin(), meanings.end(), relatedSense);
        cache->insert(k, related);
        return related;
    };
}
