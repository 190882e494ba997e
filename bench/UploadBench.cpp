// Uploads: sealing a whole 2880 × 1800 screenshot's PNG, sealing and uploading it to a host on
// 127.0.0.1 (beyond the PNG encoding, which the copy benchmarks measure), and the host itself
// under load: 200 uploads of 1 MB from 8 clients at once, three rounds, with its resident memory
// after each.
#include "../tests/host/TestHost.h"
#include "Scene.h"
#include "images/Images.h"
#include "uploads/Kuvari.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The picture is encoded on the first call only; later calls return the same bytes.
const QByteArray& screenshotPNG() {
    static const QByteArray png = Images::png(desktopScreenshot()).value();
    return png;
}

void seal(benchmark::State& state) {
    const QByteArray key = *Kuvari::newKey();
    for (auto _ : state) benchmark::DoNotOptimize(Kuvari::encrypt(screenshotPNG(), key));
    // This lets the library print throughput: the number of iterations times the size of one PNG.
    state.SetBytesProcessed(state.iterations() * screenshotPNG().size());
}
BENCHMARK(seal)->Unit(benchmark::kMillisecond)->UseRealTime();

void sealAndUpload(benchmark::State& state) {
    TestHost host;
    host.setNow(QDateTime::currentDateTimeUtc());
    const Kuvari kuvari(host.url({}));
    QObject context;
    for (auto _ : state) {
        // The callback writes to this local by reference. The wait below does not leave the
        // iteration until it is set, and it runs the event loop so that the reply can arrive on
        // this thread.
        bool done = false;
        kuvari.upload(screenshotPNG(), 24, true, QStringLiteral("bench"), &context,
                      [&](const ClientResult<Upload>& result) {
                          if (!result.ok()) state.SkipWithError("upload failed");
                          done = true;
                      });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.counters["PNG MB"] = double(screenshotPNG().size()) / (1 << 20);
}
BENCHMARK(sealAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// A line such as "VmRSS:   5120 kB" loses its first six characters and its blanks, and the first
// word left is 5120. The result is -1 when the process has gone or the line is absent.
qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void hostUnderLoad(benchmark::State& state) {
    // Declared before the process, so the directory is removed only after the process object is
    // gone.
    QTemporaryDir data;
    QProcess host;
    // Port 0 lets the system choose a free port. The raised upload limit leaves room for the 600
    // uploads of the three rounds.
    host.start(QStringLiteral(KELVANE_HOST), {"--data", data.path(), "--listen", "127.0.0.1:0",
                                              "--uploads-per-minute", "100000"});
    host.waitForReadyRead(10000);
    // The third word of the host's first output line is its address, and the port comes from
    // there.
    const int port = QUrl(QString::fromUtf8(host.readLine().split(' ').value(2))).port();
    const std::string body(1 << 20, 's');
    for (auto _ : state) {
        for (int round = 1; round <= 3; ++round) {
            std::atomic<int> failed = 0;
            QElapsedTimer clock;
            clock.start();
            std::vector<std::thread> clients;
            for (int c = 0; c < 8; ++c)
                clients.emplace_back([&] {
                    // Each thread has its own client; 8 threads with 25 posts each make the 200
                    // uploads.
                    httplib::Client client("127.0.0.1", port);
                    for (int i = 0; i < 25; ++i) {
                        const auto reply = client.Post("/api/files", {{"X-Encrypted", "1"}}, body,
                                                       "application/octet-stream");
                        // The reply is empty when the connection itself failed, so that is tested
                        // before the status. The counter is atomic because eight threads raise it.
                        if (!reply || reply->status != 200) ++failed;
                    }
                });
            // The threads use locals of this round by reference, so they must end before the count
            // is read and the round is left.
            for (auto& client : clients) client.join();
            std::printf(
                "host round %d: 200 uploads of 1 MB in %lld ms (%.0f per second), %d "
                "failed, host resident %lld KiB\n",
                round, clock.elapsed(), 200000.0 / double(clock.elapsed()), failed.load(),
                residentKiB(host.processId()));
        }
    }
    host.terminate();
    host.waitForFinished();
}
BENCHMARK(hostUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
