/*
 * Checks how a picture, a prompt and stored settings become requests to AI models. dataURI() turns
 * a picture into a JPEG data URI within a size limit, input() places such a URI in the JSON fields
 * a given model expects, and the lookups turn a stored id into a model, falling back to a default
 * where needed. Pictures are decoded again to judge the result, and inputs are compared as whole
 * objects, so an extra field fails as surely as a missing one.
 */
#include "core/ai/AICatalog.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

QImage decoded(const QString& uri) {
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    // A null image for any other prefix, which then fails the caller's size or null check.
    if (!uri.startsWith(prefix)) return {};
    return QImage::fromData(QByteArray::fromBase64(uri.mid(prefix.size()).toLatin1()), "JPG");
}

}  // namespace

TEST(AICatalog, DataURIOnlyShrinksAndNeverBelowSixteenPixels) {
    struct Case {
        QSize in;
        int maxSide;
        QSize out;
    };
    // 3200 × 800 is halved to fit 1600. 4000 × 20 would become 1600 × 8, so its height is raised
    // to 16; 5 × 3 is raised on both sides. 2881 × 1801 scales by about 0.4443, and 800.2 rounds
    // to 800.
    for (const Case& c : {Case{{3200, 800}, 1600, {1600, 400}}, Case{{100, 50}, 1600, {100, 50}},
                          Case{{4000, 20}, 1600, {1600, 16}}, Case{{5, 3}, 1280, {16, 16}},
                          Case{{2881, 1801}, 1280, {1280, 800}}}) {
        QImage image(c.in, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 90, 200));
        const QImage jpeg = decoded(AICatalog::dataURI(image, c.maxSide));
        EXPECT_EQ(jpeg.size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    EXPECT_EQ(AICatalog::dataURI(QImage(), 1600), "");
}

TEST(AICatalog, TransparencyArrivesWhite) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The right half becomes opaque black, to tell painted black from transparency that merely
    // turned black.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    const QImage jpeg = decoded(AICatalog::dataURI(image, 1600));
    ASSERT_FALSE(jpeg.isNull());
    // JPEG has no alpha and is lossy, hence the margins, and both samples lie 60 pixels from the
    // edge between the halves.
    EXPECT_GT(qGray(jpeg.pixel(40, 50)), 245);
    EXPECT_LT(qGray(jpeg.pixel(160, 50)), 10);
}

TEST(AICatalog, InputForEveryEditAndVideoModel) {
    const QString uri = QStringLiteral("data:image/jpeg;base64,AAAA");
    const QString prompt = QStringLiteral("make it so");
    // Models differ in the name of the picture field and in whether it holds the URI itself or a
    // list with it.
    auto base = [&](const char* field, bool array) {
        return QJsonObject{{"prompt", prompt},
                           {field, array ? QJsonValue(QJsonArray{uri}) : QJsonValue(uri)}};
    };
    QJsonObject flux = base("input_image", false);
    flux.insert("aspect_ratio", "match_input_image");
    flux.insert("output_format", "png");
    flux.insert("safety_tolerance", 2);
    QJsonObject banana = base("image_input", true);
    banana.insert("output_format", "png");
    // Takes the object by value, so `seedance` and `kling` stay unchanged for the cases without a
    // duration.
    auto with = [](QJsonObject object, const char* key, const QJsonValue& value) {
        object.insert(key, value);
        return object;
    };
    const QJsonObject seedance = with(base("image", false), "resolution", "720p");
    const QJsonObject kling = with(base("start_image", false), "mode", "standard");
    const QJsonObject wan = base("image", false);

    struct Case {
        QString id;
        std::optional<int> duration;
        QJsonObject expected;
    };
    // Where a model takes a duration, 7 becomes 5 and 12 becomes 10; with none given the key is
    // absent.
    const QList<Case> cases{
        {"black-forest-labs/flux-kontext-pro", std::nullopt, flux},
        {"black-forest-labs/flux-kontext-pro", 7, flux},  // edits take no duration
        {"google/nano-banana", std::nullopt, banana},
        {"bytedance/seedance-1-lite", 7, with(seedance, "duration", 5)},
        {"bytedance/seedance-1-lite", 12, with(seedance, "duration", 10)},
        {"bytedance/seedance-1-lite", std::nullopt, seedance},
        {"kwaivgi/kling-v2.1", 7, with(kling, "duration", 5)},
        {"kwaivgi/kling-v2.1", 12, with(kling, "duration", 10)},
        {"wan-video/wan-2.2-i2v-fast", 7, wan},
        {"wan-video/wan-2.2-i2v-fast", 12, wan},
    };
    for (const Case& c : cases) {
        const AIModel& model = c.id.startsWith(u"black") || c.id.startsWith(u"google")
                                   ? AICatalog::editModelFor(c.id)
                                   : AICatalog::videoModelFor(c.id);
        // An unknown id yields a default model instead of an error, so the id is checked before
        // the input.
        ASSERT_EQ(model.id, c.id);
        EXPECT_EQ(AICatalog::input(model, uri, prompt, c.duration), c.expected)
            << c.id.toStdString() << " " << c.duration.value_or(-1);
    }
}

TEST(AICatalog, ChoosesModelsFromTheStoredSettings) {
    EXPECT_EQ(AICatalog::chatModelFor(""), "anthropic/claude-sonnet-5.5");
    EXPECT_EQ(AICatalog::chatModelFor("   "), "anthropic/claude-sonnet-5.5");
    EXPECT_EQ(AICatalog::chatModelFor(" \t"), "anthropic/claude-sonnet-5.5");
    EXPECT_EQ(AICatalog::chatModelFor("meta/llama-5"), "meta/llama-5");  // any id the relay knows
    EXPECT_EQ(AICatalog::editModelFor("google/nano-banana").label, "Nano Banana");
    // Edit models come from a fixed list, matched exactly: even a leading space leads to the
    // default.
    EXPECT_EQ(AICatalog::editModelFor("meta/llama-5").label, "FLUX Kontext Pro");
    EXPECT_EQ(AICatalog::editModelFor(" google/nano-banana").label, "FLUX Kontext Pro");
    EXPECT_EQ(AICatalog::videoModelFor("kwaivgi/kling-v2.1").label, "Kling 2.1");
    EXPECT_EQ(AICatalog::videoModelFor("").label, "Seedance 1 Lite");
    // Everything below 10, negative numbers included, gives 5 seconds; from 10 upwards it is 10.
    for (auto [stored, seconds] : {std::pair{0, 5}, {-3, 5}, {9, 5}, {10, 10}, {600, 10}})
        EXPECT_EQ(AICatalog::videoSecondsFor(stored), seconds) << stored;
    EXPECT_EQ(AICatalog::chatLabel("openai/gpt-6.1-terra"), "GPT-6.1 Terra");
    EXPECT_EQ(AICatalog::chatLabel("my/own-model"), "my/own-model");
}
