/*
 * Turns symbol names into tinted square pictures: a table maps the name to a file, the file's SVG
 * text is read, and the drawn result is kept. Texts and pictures are cached in one shared state,
 * which setFolder replaces whole. Until a folder is set, no name yields a picture.
 */
#include "app/base/Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace Icons {

namespace {

// The symbol names of the bars and the icon of the bundled set that stands for each.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> names{
        {"pencil", "pencil"},
        {"line.diagonal", "slash"},
        {"arrow.up.right", "arrow-diagonal"},
        {"rectangle", "rectangle-horizontal"},
        {"circle", "circle"},
        {"highlighter", "highlighter"},
        {"textformat", "type"},
        {"1.circle", "number-disc"},
        {"eye.slash", "eye-off"},
        {"checkerboard.rectangle", "grid-3x3"},
        {"face.dashed", "scan-face"},
        {"person.crop.circle.badge.xmark", "user-round-x"},
        {"arrow.uturn.backward", "undo-2"},
        {"arrow.uturn.forward", "redo-2"},
        {"arrow.down.doc", "file-down"},
        {"scroll", "scroll-text"},
        {"pin", "pin"},
        {"text.viewfinder", "scan-text"},
        {"text.magnifyingglass", "text-search"},
        {"magnifyingglass", "search"},
        {"photo.badge.magnifyingglass", "image-search"},
        {"icloud.and.arrow.up", "cloud-upload"},
        {"square.and.arrow.up", "share"},
        {"printer", "printer"},
        {"bubble.left.and.text.bubble.right", "messages-square"},
        {"bubble.left", "message-square"},
        {"sparkles", "sparkles"},
        {"video", "video"},
        {"record.circle", "record"},
        {"doc.on.doc", "copy"},
        {"square.and.arrow.down", "download"},
        {"xmark", "x"},
        {"textformat.size.smaller", "a-arrow-down"},
        {"textformat.size.larger", "a-arrow-up"},
        {"bold", "bold"},
        {"italic", "italic"},
        {"text.alignleft", "text-align-start"},
        {"text.aligncenter", "text-align-center"},
        {"text.alignright", "text-align-end"},
        {"chevron.up", "chevron-up"},
        {"chevron.down", "chevron-down"},
    };
    return names;
}

struct State {
    std::optional<QString> folder;
    QHash<QString, QByteArray> sources;  // file name → SVG text
    QHash<QString, QImage> pictures;     // drawn pictures by name, size, weight, colour
};

State& state() {
    static State shared;
    return shared;
}

// The SVG text of an icon file, read once; empty when there is none.
QByteArray source(const QString& file) {
    State& s = state();
    if (!s.folder || file.isEmpty()) return {};
    // A file that could not be read is remembered as empty text, so it is not tried again until
    // setFolder clears the state.
    if (const auto it = s.sources.constFind(file); it != s.sources.cend()) return *it;
    QFile svg(*s.folder + u'/' + file + QStringLiteral(".svg"));
    const QByteArray text = svg.open(QIODevice::ReadOnly) ? svg.readAll() : QByteArray();
    s.sources.insert(file, text);
    return text;
}

// Takes the SVG text by value because the semibold replacement edits it. A null image means the
// text was no valid SVG or the side came to zero.
QImage draw(QByteArray svg, qreal points, bool semibold, const QColor& color, qreal ratio) {
    // The set's strokes are 2 units of 24; a heavier weight is a thicker stroke.
    if (semibold) svg.replace("stroke-width=\"2\"", "stroke-width=\"2.5\"");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    // Rounded up to whole pixels: 15 points at ratio 1.5 make 22.5, so the side is 23.
    const int side = int(std::ceil(points * ratio));
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the coverage of what was drawn and takes the colour from the fill, so the
    // SVG's own colours do not show.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), color);
    painter.end();
    // Set only after painting, so the drawing above works in plain pixels.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

}  // namespace

void setFolder(const std::optional<QString>& folder) {
    // Cached texts and pictures go too, as they came from the former folder.
    state() = State{folder, {}, {}};
}

QString fileFor(const QString& symbol) {
    return table().value(symbol);
}

std::optional<QImage> symbol(const QStringList& names, qreal points, bool semibold,
                             const QColor& color, qreal devicePixelRatio) {
    for (const QString& name : names) {
        const QString file = fileFor(name);
        const QByteArray svg = source(file);
        if (svg.isEmpty()) continue;
        // Keyed by file, not symbol name, with the colour's alpha included: "pencil" at 16 points,
        // regular, opaque black, ratio 2 gives "pencil|16|0|ff000000|2".
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(file)
                                .arg(points)
                                .arg(semibold)
                                .arg(color.rgba(), 0, 16)
                                .arg(devicePixelRatio);
        auto& pictures = state().pictures;
        if (const auto it = pictures.constFind(key); it != pictures.cend()) return *it;
        const QImage picture = draw(svg, points, semibold, color, devicePixelRatio);
        // A failed drawing is not cached, and the next name gets its turn.
        if (picture.isNull()) continue;
        pictures.insert(key, picture);
        return picture;
    }
    // Reached when no name gave a picture, also for an empty list.
    return std::nullopt;
}

}  // namespace Icons
