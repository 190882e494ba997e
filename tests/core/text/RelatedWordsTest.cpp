#include "core/text/RelatedWords.h"
#include "core/text/TextFinder.h"

#include <QFile>

#include <zlib.h>

#include <gtest/gtest.h>

namespace {

QByteArray deflateRaw(const QByteArray& content) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(content.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A gzip member with the given flag byte and header fields after the fixed ten bytes.
QByteArray gzip(const QByteArray& content, quint8 flags = 0, const QByteArray& fields = {},
                quint8 method = 8) {
    QByteArray bytes("\x1f\x8b", 2);
    bytes.append(char(method)).append(char(flags)).append(QByteArray(6, '\0'));
    bytes.append(fields).append(deflateRaw(content));
    bytes.append(QByteArray(8, '\0'));  // the trailer is not checked
    return bytes;
}

// A small table, each sense with its parent: 0 entity; 1 organism → 0; 2 animal → 1;
// 3 vertebrate → 2; 4 fish → 3; 5 salmon → 4; 6 food → 0; 7 fish (as food) → 6; 8 trout → 4;
// 9 wolf → 3; 10 fly → 2.
const QByteArray table =
    "a header line\n"
    "S 11\n"
    "\n0\n1\n2\n3\n4\n0\n6\n4\n3\n2\n"
    "words\n"
    "entity\t0\norganism\t1\nanimal\t2\nvertebrate\t3\nfish\t4,7\nsalmon\t5\n"
    "trout\t8\nwolf\t9\nfly\t10\nfood\t6\nthing\t0\n";

RelatedWords load(const QByteArray& text) {
    auto loaded = RelatedWords::fromGzip(gzip(text));
    if (!loaded) throw std::runtime_error("fixture did not load");
    return std::move(*loaded);
}

TEST(RelatedWords, ReadsGzipHeaders) {
    const QByteArray text = "h\nS 1\n\nw\nword\t0\n";
    const QByteArray nameAndComment = QByteArray("name.txt\0a comment\0", 19);
    const struct {
        const char* what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"plain", gzip(text), true},
        {"file name and comment", gzip(text, 8 | 16, nameAndComment), true},
        {"extra field and header CRC", gzip(text, 4 | 2, QByteArray("\x03\x00xyz\xab\xcd", 7)),
         true},
        {"method 9", gzip(text, 0, {}, 9), false},
        {"not gzip", QByteArray(40, 'x'), false},
        {"18 bytes", gzip(text).left(18), false},
        {"file name without its zero", gzip(text, 8, "name-without-end"), false},
        {"extra field longer than the file", gzip(text, 4, "\xff\xff"), false},
        {"truncated stream", gzip(text).chopped(12), false},
        {"garbage stream", QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\0", 10) + QByteArray(30, '\xff'),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelatedWords::fromGzip(c.bytes).has_value(), c.loads) << c.what;
    }
    // The file name's zero byte found: the stream after it is read.
    const auto named = RelatedWords::fromGzip(gzip(text, 8, QByteArray("n\0", 2)));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->senses("word"), QList<int>{0});
}

TEST(RelatedWords, InflatesUpToTheLimitAndNoFurther) {
    // A small file that inflates to far more than its size stops at the limit.
    const QByteArray zeros(4096, '\0');
    EXPECT_EQ(RelatedWords::gunzip(gzip(zeros), 4096), zeros);
    EXPECT_FALSE(RelatedWords::gunzip(gzip(zeros), 4095));
    const QByteArray bomb = gzip(QByteArray(RelatedWords::maxText + 1, 'a'));
    EXPECT_LT(bomb.size(), 1 << 20);
    EXPECT_FALSE(RelatedWords::fromGzip(bomb));
}

// Very repetitive text: zlib can take in the last of the input while the output buffer is full,
// and what it still holds must be read out (65,537 × "a" was refused).
TEST(RelatedWords, InflatesWhatIsHeldAfterTheInputIsUsedUp) {
    // Around the size where the reader's first buffer fills up.
    for (qsizetype size = (1 << 16) - 200; size <= (1 << 16) + 200; ++size) {
        const QByteArray text(size, 'a');
        const auto inflated = RelatedWords::gunzip(gzip(text));
        ASSERT_TRUE(inflated) << size;
        ASSERT_EQ(*inflated, text) << size;
    }
}

TEST(RelatedWords, RejectsMalformedTables) {
    const struct {
        const char* what;
        QByteArray text;
        bool loads;
    } cases[] = {
        {"S 3 with four lines in all", "h\nS 3\n1\n2", false},
        {"S 3 ending after the senses", "h\nS 3\n\n0\n1", true},
        {"two lines", "h\nS 0", false},
        {"no S", "h\nT 1\n\n", false},
        {"empty count", "h\nS \n\n", false},
        {"negative count", "h\nS -1\n\n", false},
        {"count not a number", "h\nS 1x\n\n\n", false},
        {"gigantic count", "h\nS 99999999999999999999\n\n", false},
        {"huge count", "h\nS 2000000000\n\n", false},
        {"invalid UTF-8", "h\nS 0\nw\n\xff\xfe\t0\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelatedWords::fromGzip(gzip(c.text)).has_value(), c.loads) << c.what;
    }
}

TEST(RelatedWords, SkipsMalformedLines) {
    const RelatedWords words = load(
        "h\nS 3\n1,,x,2\n99,-4\n\nwords\nno tab here\n\nalpha\t0,zz,,1\nbeta\t\n"
        "alpha\t2\nAlpha\t1\n");
    EXPECT_EQ(words.senseCount(), 3);
    EXPECT_EQ(words.ancestors(0, 1), (std::unordered_map<int, int>{{1, 1}, {2, 1}}));
    // Parents outside the table are passed over when walking.
    EXPECT_EQ(words.ancestors(1, 3), (std::unordered_map<int, int>{{99, 1}, {-4, 1}}));
    EXPECT_EQ(words.senses("alpha"), QList<int>{2});  // the later line wins
    EXPECT_TRUE(words.senses("beta").isEmpty());
    EXPECT_EQ(words.senses("Alpha"), QList<int>{1});  // stored as written
    EXPECT_EQ(words.wordCount(), 3);
}

TEST(RelatedWords, Clean) {
    EXPECT_EQ(RelatedWords::clean("\"Salmon,\""), "salmon");
    EXPECT_EQ(RelatedWords::clean("--x-ray!"), "x-ray");
    EXPECT_EQ(RelatedWords::clean("42"), "");
    EXPECT_EQ(RelatedWords::clean(QString::fromUtf8("\u00c9T\u00c9.")),
              QString::fromUtf8("\u00e9t\u00e9"));
}

TEST(RelatedWords, SensesTryPluralForms) {
    // Each form alone in a table shows which forms are tried, in order.
    const struct {
        QString word;
        QStringList tried;  // every form looked up, in order
    } cases[] = {
        {"wolves", {"wolves", "wolf", "wolfe", "wolv", "wolve"}},
        {"flies", {"flies", "fly", "fli", "flie"}},
        {"bus", {"bus"}},  // three letters: no plural rule
        {"buses", {"buses", "buse"}},
        {"ties", {"ties", "ti", "tie"}},  // four letters: no "ies" rule
    };
    for (const auto& c : cases) {
        for (qsizetype i = 0; i < c.tried.size(); ++i) {
            // A table holding this form and every later one: this form must win.
            QByteArray lines = "h\nS 1\n\nw\n";
            for (qsizetype j = i; j < c.tried.size(); ++j) {
                lines += c.tried[j].toUtf8() + "\t" + QByteArray::number(j) + "\n";
            }
            const RelatedWords words = load(lines);
            const auto senses = words.senses(c.word);
            ASSERT_EQ(senses.size(), 1) << c.word.toStdString();
            EXPECT_EQ(c.tried.indexOf(c.tried[senses[0]]), i) << c.word.toStdString();
        }
        const RelatedWords none = load("h\nS 1\n\nw\nsomething\t0\n");
        EXPECT_TRUE(none.senses(c.word).isEmpty());
    }
}

TEST(RelatedWords, AncestorsWithACycle) {
    const RelatedWords words = load("h\nS 3\n1\n2\n0\nw\n");
    EXPECT_EQ(words.ancestors(0, 5), (std::unordered_map<int, int>{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(words.ancestors(0, 1), (std::unordered_map<int, int>{{1, 1}}));
    EXPECT_TRUE(words.ancestors(0, 0).empty());
    EXPECT_TRUE(words.ancestors(0, -3).empty());
    EXPECT_TRUE(words.ancestors(7, 5).empty());
}

TEST(RelatedWords, Matcher) {
    const RelatedWords words = load(table);
    // "fish": its animal sense has 4 ancestors; its food sense (2) is too general.
    const auto fish = words.matcher("Fish");
    ASSERT_TRUE(fish);
    EXPECT_TRUE((*fish)("salmon,"));  // a kind of fish
    EXPECT_TRUE((*fish)("Trout"));
    EXPECT_TRUE((*fish)("vertebrate"));  // the parent
    EXPECT_TRUE((*fish)("animals"));     // the grandparent, through its plural
    EXPECT_FALSE((*fish)("organism"));   // three levels up
    EXPECT_FALSE((*fish)("wolf"));       // a cousin
    EXPECT_FALSE((*fish)("food"));       // only the too-general sense leads there
    EXPECT_FALSE((*fish)("a"));
    EXPECT_FALSE(words.matcher("thing"));
    EXPECT_FALSE(words.matcher("Things"));
    EXPECT_FALSE(words.matcher("animal"));  // two ancestors: too general
    EXPECT_FALSE(words.matcher("unknown"));
}

TEST(RelatedWords, RelatedRanges) {
    const RelatedWords words = load(table);
    const QString line = "Grilled salmon, fish tacos and trout";
    EXPECT_EQ(TextFinder::relatedRanges("fish", line, words),
              (QList<TextRange>{{8, 14}, {31, 36}}));
    EXPECT_TRUE(TextFinder::relatedRanges("big fish", line, words).isEmpty());
    EXPECT_TRUE(TextFinder::relatedRanges("  ", line, words).isEmpty());
    EXPECT_TRUE(TextFinder::relatedRanges("stuff", line, words).isEmpty());
}

TEST(RelatedWords, TheRealTable) {
    QFile file(KELVANE_RELATED_WORDS);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto words = RelatedWords::fromGzip(file.readAll());
    ASSERT_TRUE(words);
    EXPECT_EQ(words->senseCount(), 82115);
    EXPECT_EQ(words->wordCount(), 117798);
    const QString scene =
        "Today's specials\nGrilled salmon with lemon\nSmoked trout salad\nSeared tuna steak\n"
        "Chicken burger\nGarden salad\nChocolate cake";
    QStringList found;
    for (const TextRange& r : TextFinder::relatedRanges("fish", scene, *words)) {
        found.append(scene.mid(r.start, r.length()));
    }
    EXPECT_EQ(found, (QStringList{"salmon", "trout", "tuna"}));
}

}  // namespace

// The shared table is seen as loaded only once a load has finished, and a look never loads it:
// searching asks without waiting while the table is read on another thread.
TEST(RelatedWordsDeathTest, TheSharedTableIsSeenOnlyOnceLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RelatedWords::setSharedFile(QStringLiteral(KELVANE_RELATED_WORDS));
            const bool before = RelatedWords::loaded() == nullptr;
            const bool still = RelatedWords::loaded() == nullptr;
            const auto table = RelatedWords::shared();
            std::exit(before && still && table && RelatedWords::loaded() == table ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The table is let go when Kelvane has been idle a while: whoever still holds it keeps a whole
// table, and the next search reads it again.
TEST(RelatedWordsDeathTest, TheSharedTableIsReadAgainOnceLetGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RelatedWords::setSharedFile(QStringLiteral(KELVANE_RELATED_WORDS));
            auto held = RelatedWords::shared();
            RelatedWords::releaseShared();
            const bool gone = RelatedWords::loaded() == nullptr;
            const bool stillWhole = held && held->matcher(QStringLiteral("fish")).has_value();
            const auto again = RelatedWords::shared();
            const bool readAgain = again && again != held && RelatedWords::loaded() == again;
            const std::weak_ptr<const RelatedWords> first = held;
            held.reset();
            const bool freed = first.expired();
            std::exit(gone && stillWhole && readAgain && freed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
