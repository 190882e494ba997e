#include "platform/opencv/BlazeFaceDetector.h"

#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 maxModelBytes = 16 << 20;
constexpr float mergeOverlap = 0.3f;
constexpr float insideShare = 0.6f;
constexpr double flatSpread = 2.0;  // grey levels
constexpr double fineScale = 0.5;   // tiles of scales from here up see only small faces

struct Detection {
    cv::Rect2f box;  // pixels of the whole picture
    float score = 0;
};

struct Tile {
    int scale = 0;  // index into the scaled pictures
    cv::Point at;   // top-left corner in the scaled picture
};

// Where in a picture a face could be, in blocks of eight pixels. A face is photographed: its
// blocks hold a range of mid tones and few neighbours exactly alike. Drawn content (text, panels,
// icons, gradients) is runs of identical pixels, a few levels of one tone, or mostly the two
// extremes of anti-aliased strokes. Fine tiles over drawn content alone are skipped; the coarse
// scales, which find the large faces, see every tile.
class PhotoBlocks {
public:
    explicit PhotoBlocks(const cv::Mat& rgb) {
        const int columns = (rgb.cols + block - 1) / block, rows = (rgb.rows + block - 1) / block;
        cv::Mat mask(rows, columns, CV_8U, cv::Scalar(0));
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx)
                mask.at<uchar>(by, bx) = isPhoto(rgb, bx * block, by * block);
        cv::integral(mask, sums_, CV_32S);
    }

    // Whether any photographed block meets `area` (pixels of the picture).
    bool any(const cv::Rect& area) const {
        const auto column = [&](int x) { return std::clamp(x, 0, sums_.cols - 1); };
        const auto row = [&](int y) { return std::clamp(y, 0, sums_.rows - 1); };
        const int x0 = column(area.x / block), y0 = row(area.y / block),
                  x1 = column((area.x + area.width + block - 1) / block),
                  y1 = row((area.y + area.height + block - 1) / block);
        return sums_.at<int>(y1, x1) - sums_.at<int>(y0, x1) - sums_.at<int>(y1, x0) +
                   sums_.at<int>(y0, x0) >
               0;
    }

private:
    static constexpr int block = 8;
    static constexpr int minTones = 16;  // luma levels between a block's darkest and lightest

    static bool isPhoto(const cv::Mat& rgb, int x, int y) {
        const int right = std::min(x + block, rgb.cols), bottom = std::min(y + block, rgb.rows);
        std::array<uchar, block * block> lumas{};
        int n = 0, low = 255, high = 0;
        // Neighbours alike, next to each other and two apart: a photo shown at twice its size
        // repeats each pixel once, so only the second count sees it as a photo.
        int same = 0, pairs = 0, sameApart = 0, pairsApart = 0;
        for (int row = y; row < bottom; ++row) {
            const uchar* p = rgb.ptr<uchar>(row) + 3 * x;
            for (int col = x; col < right; ++col, p += 3) {
                const int luma = (2 * p[0] + 5 * p[1] + p[2]) >> 3;
                lumas[size_t(n++)] = uchar(luma);
                low = std::min(low, luma);
                high = std::max(high, luma);
                if (col + 1 < right) {
                    ++pairs;
                    same += p[0] == p[3] && p[1] == p[4] && p[2] == p[5];
                }
                if (col + 2 < right) {
                    ++pairsApart;
                    sameApart += p[0] == p[6] && p[1] == p[7] && p[2] == p[8];
                }
            }
        }
        if (high - low < minTones || pairsApart == 0) return false;
        if (same * 2 > pairs && sameApart * 4 > pairsApart) return false;
        const auto extreme = [&](uchar luma) { return luma <= low + 2 || luma + 2 >= high; };
        const auto extremes = std::count_if(lumas.begin(), lumas.begin() + n, extreme);
        return extremes * 5 <= n * 2;
    }

    cv::Mat sums_;
};

qreal area(const QRectF& r) {
    return r.width() * r.height();
}

// The 896 anchors of the 256 × 256 model: two per cell of the 16 × 16 grid (stride 16), then six
// per cell of the 8 × 8 grid (stride 32), centres in input pixels.
const std::vector<cv::Point2f>& anchors() {
    // The order of scale, row, column and repeat must match the network's output, since
    // detectTiles finds an anchor by its index. Anchor 0 is centred at (8, 8), and anchor 512, the
    // first coarse one, at (16, 16). A function-level static is built once even when several
    // workers arrive together.
    static const std::vector<cv::Point2f> all = [] {
        std::vector<cv::Point2f> points;
        for (const auto& [grid, stride, each] : {std::tuple{16, 16, 2}, std::tuple{8, 32, 6}}) {
            for (int row = 0; row < grid; ++row)
                for (int col = 0; col < grid; ++col)
                    for (int i = 0; i < each; ++i)
                        points.emplace_back((col + 0.5f) * stride, (row + 0.5f) * stride);
        }
        return points;
    }();
    return all;
}

// The tiles' top-left corners along one side: every 192 pixels, the last flush with the end.
std::vector<int> starts(int length) {
    // With tiles of 256 and a length of 600 the corners are 0, 192 and 344: the third would be 384
    // but is pulled back to end at 600. A length of 256 or less gives the single corner 0.
    const int tile = BlazeFaceDetector::tile, step = tile - BlazeFaceDetector::overlap;
    std::vector<int> at{0};
    while (at.back() + tile < length) at.push_back(std::min(at.back() + step, length - tile));
    return at;
}

}  // namespace

struct BlazeFaceDetector::Networks {
    std::vector<cv::dnn::Net> nets;  // one per thread
};

BlazeFaceDetector::BlazeFaceDetector(QString modelFile)
    : BlazeFaceDetector(std::move(modelFile), Options()) {}

BlazeFaceDetector::BlazeFaceDetector(QString modelFile, Options options)
    : modelFile_(std::move(modelFile)), options_(std::move(options)) {}

BlazeFaceDetector::~BlazeFaceDetector() = default;

// Leaves `broken_` alone: a model that failed to load is not tried again after a release.
void BlazeFaceDetector::release() {
    networks_.reset();
}

// Either outcome is kept, so the file is read again only after a release. `networks_` is set as
// the last step, so a failure halfway leaves no partial set behind.
Status BlazeFaceDetector::load() {
    if (networks_) return succeeded();
    if (broken_) return *broken_;
    const Failure unavailable{FaceDetector::unavailable()};
    QFile file(modelFile_);
    // The size is checked before readAll, so an oversized file is never brought into memory.
    if (modelFile_.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > maxModelBytes) {
        broken_ = unavailable;
        return *broken_;
    }
    const QByteArray model = file.readAll();
    // OpenCV's own threads would only contend with the two tile workers.
    cv::setNumThreads(1);
    auto networks = std::make_unique<Networks>();
    try {
        // A network holds the state of its current run and cannot be shared between threads, so
        // the same bytes are parsed once for each. At least one is made, even for a thread count
        // of zero or less.
        for (int i = 0; i < std::max(options_.threads, 1); ++i) {
            cv::dnn::Net net = cv::dnn::readNetFromONNX(model.constData(), size_t(model.size()));
            // Four outputs are expected: scores and boxes for each of the two grids.
            if (net.empty() || net.getUnconnectedOutLayersNames().size() != 4) {
                broken_ = unavailable;
                return *broken_;
            }
            networks->nets.push_back(std::move(net));
        }
    } catch (const cv::Exception&) {
        broken_ = unavailable;
        return *broken_;
    }
    networks_ = std::move(networks);
    return succeeded();
}

namespace {

// Runs one network over some tiles; detections in whole-picture pixels.
std::vector<Detection> detectTiles(cv::dnn::Net& net, const std::vector<cv::Mat>& scaled,
                                   const std::vector<double>& scales,
                                   const std::vector<Tile>& tiles, float threshold) {
    const int size = BlazeFaceDetector::tile;
    std::vector<Detection> found;
    cv::Mat canvas(size, size, CV_8UC3), input;
    const std::vector<cv::String> names = net.getUnconnectedOutLayersNames();
    for (const Tile& t : tiles) {
        const cv::Mat& picture = scaled[size_t(t.scale)];
        // A tile past the picture's edge is filled by repeating the edge: a black or white band
        // beside a strip of text makes shapes the network takes for small faces.
        const cv::Rect part =
            cv::Rect(t.at, cv::Size(size, size)) & cv::Rect(0, 0, picture.cols, picture.rows);
        // A flat tile (an empty panel, a plain background) holds no face: skip the network.
        cv::Scalar mean, spread;
        // The spread is taken per channel and the largest counts, so a tile that varies in one
        // colour alone is still examined.
        cv::meanStdDev(picture(part), mean, spread);
        if (std::max({spread[0], spread[1], spread[2]}) < flatSpread) continue;
        cv::copyMakeBorder(picture(part), canvas, 0, size - part.height, 0, size - part.width,
                           cv::BORDER_REPLICATE);
        // Maps 0 to -1 and 255 to 1. The pixels stay interleaved, which already is the 1 × height
        // × width × 3 layout set below, so no reordering into planes is needed.
        canvas.convertTo(input, CV_32F, 1.0 / 127.5, -1.0);
        const int shape[] = {1, size, size, 3};
        net.setInput(cv::Mat(4, shape, CV_32F, input.data));
        std::vector<cv::Mat> outs;
        net.forward(outs, names);
        // Scores (…×1) and boxes (…×16) for the 512 fine anchors, then the 384 coarse ones.
        const cv::Mat *scores[2] = {}, *boxes[2] = {};
        // Outputs are told apart by shape, so the order in which the network names them does not
        // matter.
        for (const cv::Mat& out : outs) {
            if (out.dims != 3) continue;
            const int which = out.size[1] == 512 ? 0 : out.size[1] == 384 ? 1 : -1;
            if (which < 0) continue;
            (out.size[2] == 1 ? scores : boxes)[which] = &out;
        }
        if (!scores[0] || !scores[1] || !boxes[0] || !boxes[1]) continue;
        const double scale = scales[size_t(t.scale)];
        // `first` grows before `part` does, so it adds the size of the grid just finished: 0 for
        // the fine grid, 512 for the coarse one. Coarse entry 10 thus uses anchor 522.
        for (int part = 0, first = 0; part < 2; first += scores[part]->size[1], ++part) {
            const float* s = scores[part]->ptr<float>();
            const float* b = boxes[part]->ptr<float>();
            for (int i = 0; i < scores[part]->size[1]; ++i) {
                // Keeps the exponential finite: exp(80) is about 5.5e34, within a float's range.
                const float raw = std::clamp(s[i], -80.0f, 80.0f);
                const float score = 1.0f / (1.0f + std::exp(-raw));
                // Written as a negation so that NaN, which fails every comparison, is dropped too;
                // the box size below is tested the same way.
                if (!(score >= threshold)) continue;
                const cv::Point2f anchor = anchors()[size_t(first + i)];
                // Each anchor has 16 values, of which the first four are read: centre offset, then
                // width and height. For anchor (8, 8), values 4, -2, 40, 40 and a tile at (192,
                // 0), the centre is (204, 6) and the box starts at (184, -14). At scale 0.5 that
                // becomes (368, -28), 80 pixels square.
                const float* r = b + 16 * i;
                const cv::Point2f centre(anchor.x + r[0] + t.at.x, anchor.y + r[1] + t.at.y);
                const cv::Rect2f box(centre.x - r[2] / 2, centre.y - r[3] / 2, r[2], r[3]);
                if (!(box.width > 0 && box.height > 0)) continue;
                found.push_back({cv::Rect2f(box.x / scale, box.y / scale, box.width / scale,
                                            box.height / scale),
                                 score});
            }
        }
    }
    return found;
}

}  // namespace

Result<QList<QRectF>> BlazeFaceDetector::faces(const QImage& image) {
    if (const Status ready = load(); !ready) return ready.failure();
    if (image.isNull() || image.width() < 8 || image.height() < 8) return QList<QRectF>();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat whole(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                        size_t(rgb.bytesPerLine()));

    std::optional<PhotoBlocks> photos;
    if (!options_.everyTile) photos.emplace(whole);
    // The pictures at each scale; a scale below one that already fits a single tile adds nothing.
    std::vector<cv::Mat> scaled;
    std::vector<double> scales;
    std::vector<Tile> tiles;
    for (qreal s : options_.scales) {
        if (!scaled.empty() && scaled.back().cols <= tile && scaled.back().rows <= tile) break;
        const cv::Size size(std::max(1, int(std::lround(whole.cols * s))),
                            std::max(1, int(std::lround(whole.rows * s))));
        cv::Mat picture;
        if (size == whole.size()) {
            picture = whole;
        } else {
            cv::resize(whole, picture, size, 0, 0, cv::INTER_AREA);
        }
        const double scale = double(size.width) / whole.cols;
        for (int y : starts(picture.rows)) {
            for (int x : starts(picture.cols)) {
                const cv::Rect seen(int(x / scale), int(y / scale), int(std::ceil(tile / scale)),
                                    int(std::ceil(tile / scale)));
                if (photos && scale >= fineScale && !photos->any(seen)) continue;
                tiles.push_back({int(scaled.size()), {x, y}});
            }
        }
        scales.push_back(scale);
        scaled.push_back(std::move(picture));
    }

    // Tiles dealt out in turn, so both threads get fine and coarse ones.
    const size_t workers = std::min(networks_->nets.size(), std::max<size_t>(tiles.size(), 1));
    std::vector<std::vector<Tile>> share(workers);
    for (size_t i = 0; i < tiles.size(); ++i) share[i % workers].push_back(tiles[i]);
    std::vector<std::vector<Detection>> found(workers);
    std::vector<std::optional<QString>> errors(workers);
    const auto work = [&](size_t w) {
        try {
            found[w] =
                detectTiles(networks_->nets[w], scaled, scales, share[w], options_.threshold);
        } catch (const cv::Exception& e) {
            errors[w] = QString::fromStdString(e.msg);
        }
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work, w);
    work(0);
    for (auto& thread : threads) thread.join();
    for (const auto& error : errors) {
        if (error) return Failure{QStringLiteral("Face detection failed: %1").arg(*error)};
    }

    QList<Found> all;
    for (const auto& part : found)
        for (const Detection& d : part)
            all.append({QRectF(d.box.x, d.box.y, d.box.width, d.box.height), d.score});
    QList<QRectF> boxes;
    const QRectF picture(0, 0, whole.cols, whole.rows);
    for (const QRectF& face : oneBoxPerFace(std::move(all))) {
        const QRectF r = face & picture;
        if (r.isEmpty()) continue;
        boxes.append(QRectF(r.x() / picture.width(),
                            (picture.height() - r.bottom()) / picture.height(),
                            r.width() / picture.width(), r.height() / picture.height()));
    }
    return boxes;
}

// Goes through the boxes from the highest score down, so the surest box for a face is kept first
// and later ones are dropped or enlarge it. The stable sort leaves equal scores in the order
// given.
QList<QRectF> BlazeFaceDetector::oneBoxPerFace(QList<Found> found) {
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.score > b.score; });
    QList<QRectF> faces;
    for (const Found& d : found) {
        // A 40 × 40 box inside a 100 × 100 one shares 1600 of 10000, only 0.16 of the union, but
        // all of the smaller box, so they count as one face.
        const auto same = std::find_if(faces.begin(), faces.end(), [&](const QRectF& k) {
            const qreal common = area(k & d.box);
            const qreal either = area(k) + area(d.box) - common;
            return (either > 0 && common / either > mergeOverlap) ||
                   common > insideShare * std::min(area(k), area(d.box));
        });
        // In that example, a kept 40 × 40 box grows to the full 100 × 100. If the large box was
        // kept first, 1600 is below 0.6 of its area and it stays as it is.
        if (same == faces.end()) {
            faces.append(d.box);
        } else if (area(*same & d.box) > insideShare * area(*same)) {
            // The kept box was the smaller part (hair, an eye): the face is the larger one.
            *same = same->united(d.box);
        }
    }
    return faces;
}
