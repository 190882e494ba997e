// PNG encoding of a full 2880 × 1800 screenshot with every writer at hand. Prints each
// writer's file size once, then times them.
#include "Scene.h"
#include "core/images/PngEncoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdio>
#include <memory>

namespace {

// Built on first use, which happens inside a benchmark and so after main() has created the
// application. Every writer then encodes this one image.
const QImage& scene() {
    static const QImage image = desktopScreenshot();
    return image;
}

// A quality of -1 leaves Qt's default compression; a higher value asks for less compression and a
// larger file.
QByteArray qtPng(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray spngPng(const QImage& image, int level) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            spng_ctx_free);
    // Makes spng collect the file in memory of its own, which spng_get_png_buffer hands over
    // below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(rgb.width());
    ihdr.height = uint32_t(rgb.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    // QImage pads each RGB888 line to a multiple of four bytes, while spng expects rows without
    // gaps: at a width of 3, a line holds 9 bytes of pixels but takes 12. Copying width * 3 bytes
    // per row drops the padding. This copy and the conversion count in the measured time.
    QByteArray packed;
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes, so the header
    // must be set first. A nonzero result is an error and gives an empty array.
    if (spng_encode_image(ctx.get(), packed.constData(), size_t(packed.size()), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE))
        return {};
    size_t length = 0;
    int error = 0;
    // The caller owns this buffer, so it is copied and then released with free().
    void* out = spng_get_png_buffer(ctx.get(), &length, &error);
    QByteArray bytes(static_cast<const char*>(out), qsizetype(length));
    std::free(out);
    return bytes;
}

// A failed encoding becomes an empty array, which shows up as a size of 0 KB.
QByteArray ours(const QImage& image, int level, PngEncoder::Filter filter) {
    return PngEncoder::encode(image, PngEncoder::Options{level, filter, std::nullopt})
        .value_or(QByteArray());
}

// Times one writer on the shared scene and reports the size of its last output.
template <typename Encode>
void run(benchmark::State& state, Encode encode) {
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = encode(scene());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    // Size relative to Qt's writer at zlib's default level, the yardstick.
    static const qsizetype reference = qtPng(scene(), -1).size();
    state.counters["KB"] = double(size) / 1024;
    state.counters["vs_zlib_default"] = double(size) / double(reference);
}

void registerAll() {
    using F = PngEncoder::Filter;
    benchmark::RegisterBenchmark("qt/default", [](benchmark::State& s) {
        run(s, [](const QImage& i) { return qtPng(i, -1); });
    });
    benchmark::RegisterBenchmark("qt/fastest(q=90)", [](benchmark::State& s) {
        run(s, [](const QImage& i) { return qtPng(i, 90); });
    });
    // The lambdas run long after these loops have ended, so they capture the level and the filter
    // by value.
    for (int level : {1, 3, 6}) {
        benchmark::RegisterBenchmark(
            ("spng/level" + std::to_string(level)).c_str(), [level](benchmark::State& s) {
                run(s, [level](const QImage& i) { return spngPng(i, level); });
            });
    }
    const std::pair<F, const char*> filters[] = {
        {F::up, "up"}, {F::sub, "sub"}, {F::paeth, "paeth"}, {F::adaptive, "adaptive"}};
    for (const auto& [filter, name] : filters) {
        for (int level : {1, 3, 6, 9}) {
            const std::string label =
                std::string("libdeflate/") + name + "/level" + std::to_string(level);
            benchmark::RegisterBenchmark(label.c_str(), [level, filter](benchmark::State& s) {
                run(s, [level, filter](const QImage& i) { return ours(i, level, filter); });
            });
        }
    }
    benchmark::RegisterBenchmark("kelvane/default", [](benchmark::State& s) {
        run(s, [](const QImage& i) { return PngEncoder::encode(i).value_or(QByteArray()); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Benchmarks must be registered before RunSpecifiedBenchmarks, which selects from those known
    // by then.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
