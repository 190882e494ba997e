#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A table of word senses: for every sense its broader senses (parents), and for every word form
// the senses it can mean. Read from a gzip file of lines:
//   a header line; "S <N>"; N lines of parent sense numbers ("12,40" or empty); a second header;
//   then one line per word form: the word, a tab, its sense numbers.
// Senses are numbered from 0 in file order. Immutable once loaded.
class RelatedWords {
public:
    // Tells the process-wide table where its file is; before the first `shared()`.
    static void setSharedFile(const QString& path);
    // The process-wide table, loaded on first use (from any thread) and again after
    // `releaseShared()`; null when the file is missing or malformed. A failed load is not
    // retried.
    static std::shared_ptr<const RelatedWords> shared();
    // The process-wide table once `shared()` has loaded it, without waiting: null before that
    // (while it loads), after `releaseShared()`, and when it could not be loaded.
    static std::shared_ptr<const RelatedWords> loaded();
    // Lets the process-wide table go (about 15 MB) once its holders have; `shared()` reads it
    // again.
    static void releaseShared();

    // A table from the gzip file's bytes; nothing when the file is not one this reader accepts.
    static std::optional<RelatedWords> fromGzip(const QByteArray& bytes);
    // The content of a gzip file (one member; the header read here, the DEFLATE stream by zlib,
    // the trailer ignored); nothing when it is not gzip, is damaged, or would inflate beyond
    // `limit` bytes.
    static std::optional<QByteArray> gunzip(const QByteArray& bytes, qsizetype limit = maxText);
    static constexpr qsizetype maxText = 64 << 20;

    // Words too general to have related words ("thing", "stuff" …).
    static const QSet<QString>& catchAll();
    // The word without leading and trailing non-letters, lowercased.
    static QString clean(const QString& word);

    // The senses of a cleaned word, trying simple plural forms ("wolves": wolf, wolfe, wolv …).
    QList<int> senses(const QString& word) const;
    // Every sense reachable upwards from `sense` in at most `depth` parent steps, with its
    // distance (1 for a parent). Sense numbers outside the table are passed over.
    std::unordered_map<int, int> ancestors(int sense, int depth) const;

    // Whether a word of the screen is related to the query: the same meaning, a broader term up
    // to the query's grandparent, or a kind of it. Answers are cached per cleaned word. Nothing
    // when the query is too general or unknown. The test refers to this table, which must
    // outlive it.
    using Matcher = std::function<bool(const QString&)>;
    std::optional<Matcher> matcher(const QString& query) const;

    qsizetype senseCount() const { return qsizetype(parentStart_.size()) - 1; }
    qsizetype wordCount() const { return qsizetype(words_.size()); }

private:
    RelatedWords() = default;
    bool parse(const QByteArray& text);
    std::optional<QList<int>> find(const QString& form) const;

    // Parents of sense s: parentList_[parentStart_[s] … parentStart_[s + 1]).
    std::vector<int> parentStart_{0};
    std::vector<int> parentList_;
    // The word forms, sorted, in one block of text: each names its characters in text_ and
    // its senses in senseList_. A few large blocks rather than a hundred thousand small ones,
    // so a table let go gives its memory back whole.
    struct Word {
        quint32 start = 0, length = 0;       // in text_
        quint32 senseStart = 0, senses = 0;  // in senseList_
    };
    QStringView textOf(const Word& word) const {
        return QStringView(text_).sliced(word.start, word.length);
    }
    std::vector<Word> words_;
    QString text_;
    std::vector<int> senseList_;
};
