/*
 * Holds the fixed tables of models and suggested prompts, turns stored settings into a usable
 * model or duration, and shapes what a run sends. Each table is a function-local static, built at
 * its first call and then shared, so the references handed out stay valid while the program runs.
 * An entry from editModelFor or videoModelFor and a picture encoded by dataURI are what input
 * expects. It reads the entry's fields and knows no model by name, so a new model needs a table
 * row and no new code.
 */
#include "core/ai/AICatalog.h"

#include "core/ai/Blank.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPainter>

#include <algorithm>

namespace AICatalog {

namespace {

// Fills the fields that shape a run's input with neutral values: a chat carries its picture inside
// the messages, so only id, label and note differ between rows.
AIModel chat(const char* id, const char* label, const char* note) {
    return {QString::fromUtf8(id),
            QString::fromUtf8(label),
            QString::fromUtf8(note),
            QStringLiteral("image"),
            false,
            false,
            {}};
}

}  // namespace

// The id behind defaultChatModel should stay in this table, or chatLabel would show the bare id
// for it.
const QList<AIModel>& chatModels() {
    static const QList<AIModel> models{
        chat("anthropic/claude-sonnet-5.5", "Claude Sonnet 5.5",
             "Anthropic · sharp and careful, the default"),
        chat("anthropic/claude-haiku-5.5", "Claude Haiku 5.5", "Anthropic · fast and inexpensive"),
        chat("anthropic/claude-fable-5.2", "Claude Fable 5.2",
             "Anthropic · the most capable, costs more"),
        chat("openai/gpt-6.1-terra", "GPT-6.1 Terra", "OpenAI"),
        chat("google/gemini-4-hydrogen", "Gemini 4 Hydrogen", "Google"),
        chat("x-ai/grok-4.7", "Grok 4.7", "xAI"),
    };
    return models;
}

// Order matters: the first row is what editModelFor falls back to, so the table must never be
// empty.
const QList<AIModel>& editModels() {
    // Rows are filled by position in the order of AIModel's members, so a member added in the
    // middle of that struct shifts the values here. The two rows also differ in shape: one sends
    // the picture as a plain string, the other as an array.
    static const QList<AIModel> models{
        {QStringLiteral("black-forest-labs/flux-kontext-pro"), QStringLiteral("FLUX Kontext Pro"),
         QStringLiteral("Precise edits"), QStringLiteral("input_image"), false, false,
         QJsonObject{{"aspect_ratio", "match_input_image"},
                     {"output_format", "png"},
                     {"safety_tolerance", 2}}},
        {QStringLiteral("google/nano-banana"), QStringLiteral("Nano Banana"),
         QStringLiteral("Bigger changes"), QStringLiteral("image_input"), true, false,
         QJsonObject{{"output_format", "png"}}},
    };
    return models;
}

// The first row is the fallback of videoModelFor. The last one takes no duration, so input leaves
// out a duration passed along with it.
const QList<AIModel>& videoModels() {
    static const QList<AIModel> models{
        {QStringLiteral("bytedance/seedance-1-lite"),
         QStringLiteral("Seedance 1 Lite"),
         {},
         QStringLiteral("image"),
         false,
         true,
         QJsonObject{{"resolution", "720p"}}},
        {QStringLiteral("kwaivgi/kling-v2.1"),
         QStringLiteral("Kling 2.1"),
         {},
         QStringLiteral("start_image"),
         false,
         true,
         QJsonObject{{"mode", "standard"}}},
        {QStringLiteral("wan-video/wan-2.2-i2v-fast"),
         QStringLiteral("Wan 2.2 Fast"),
         {},
         QStringLiteral("image"),
         false,
         false,
         {}},
    };
    return models;
}

const QStringList& askSuggestions() {
    static const QStringList suggestions{
        QStringLiteral("What's in this screenshot?"),
        QStringLiteral("Summarize the text"),
        QStringLiteral("Explain this error and how to fix it"),
        QStringLiteral("Translate it to English"),
        QStringLiteral("Write a reply to this"),
        QStringLiteral("What should I do next?"),
    };
    return suggestions;
}

const QStringList& editSuggestions() {
    static const QStringList suggestions{
        QStringLiteral("Remove the background"),
        QStringLiteral("Blur faces and names"),
        QStringLiteral("Turn it into a hand-drawn sketch"),
        QStringLiteral("Make it dark mode"),
        QStringLiteral("Upscale and sharpen"),
        QStringLiteral("Translate the text to Spanish"),
    };
    return suggestions;
}

const QStringList& videoSuggestions() {
    static const QStringList suggestions{
        QStringLiteral("Slow cinematic zoom in"),
        QStringLiteral("Gentle parallax pan"),
        QStringLiteral("Bring it to life with subtle motion"),
        QStringLiteral("Animate the cursor clicking"),
    };
    return suggestions;
}

// Ids are compared exactly, case included.
QString chatLabel(const QString& id) {
    for (const AIModel& model : chatModels())
        if (model.id == id) return model.label;
    return id;
}

QString dataURI(const QImage& image, int maxSide) {
    // A null image has no sides, and the division below would be by zero.
    if (image.isNull() || maxSide <= 0) return {};
    // The longer side decides and the cap at 1 prevents enlarging: 3000x1500 with a limit of 1500
    // gives 0.5, so 1500x750, while 800x600 keeps its size.
    const double s = std::min(double(maxSide) / std::max(image.width(), image.height()), 1.0);
    // Each side is held at 16 or more on its own, so a very thin picture loses its proportions:
    // 4000x20 with a limit of 1000 becomes 1000x16, not 1000x5. That is why the scaling below
    // ignores the aspect ratio.
    const int width = std::max(int(image.width() * s), 16);
    const int height = std::max(int(image.height() * s), 16);
    // Area-averaging when shrinking: a painter's smooth scaling only blends neighbours, which
    // turns small text into noise at a third of the size.
    const QImage scaled =
        image.size() == QSize(width, height)
            ? image
            : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Transparent areas become white; an opaque picture needs no second buffer (a fresh one
    // costs more in page faults than the drawing itself).
    QImage canvas = scaled;
    // JPEG has no alpha channel, so the transparency must be settled before encoding. The painter
    // lives only in this block and so has finished with the canvas when it is saved.
    if (scaled.hasAlphaChannel()) {
        canvas = QImage(width, height, QImage::Format_RGB32);
        // A null canvas here means its memory could not be had.
        if (canvas.isNull()) return {};
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(QRect(0, 0, width, height), scaled);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "JPG", 92)) return {};
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QJsonObject input(const AIModel& model, const QString& imageURI, const QString& prompt,
                  std::optional<int> duration) {
    QJsonObject out{{"prompt", prompt}};
    out.insert(model.imageField,
               model.imageAsArray ? QJsonValue(QJsonArray{imageURI}) : QJsonValue(imageURI));
    // Extras go in after the prompt and the picture, so an extra with the same name would replace
    // them.
    for (auto it = model.extras.begin(); it != model.extras.end(); ++it)
        out.insert(it.key(), it.value());
    // Same split as videoSecondsFor: 9 is sent as 5, and 10 or 12 as 10.
    if (model.supportsDuration && duration) out.insert("duration", *duration < 10 ? 5 : 10);
    return out;
}

QString chatModelFor(const QString& stored) {
    return isBlank(stored) ? defaultChatModel : stored;
}

namespace {

// Returns a reference into the list it is given, so it must be called with the static tables and
// not with a temporary list. An unknown or empty id gets the first row.
const AIModel& entryOf(const QList<AIModel>& models, const QString& stored) {
    for (const AIModel& model : models)
        if (model.id == stored) return model;
    return models.first();
}

}  // namespace

const AIModel& editModelFor(const QString& stored) {
    return entryOf(editModels(), stored);
}

const AIModel& videoModelFor(const QString& stored) {
    return entryOf(videoModels(), stored);
}

// Takes whatever number the settings hold: 7, 0 and negative values give 5, and 60 gives 10.
int videoSecondsFor(qint64 stored) {
    return stored >= 10 ? 10 : 5;
}

}  // namespace AICatalog
