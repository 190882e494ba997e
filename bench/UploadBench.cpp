// Uploads: sealing a whole 2880 × 1800 screenshot's PNG, sealing and uploading it to a host on
// 127.0.0.1 (beyond the PNG encoding, which the copy benchmarks measure), and the host itself
// under load: 200 uploads of 1 MB from 8 clients at once, three rounds, with its resident memory
// after each; first one host on its folder, then two hosts sharing one bucket of a real
// S3-compatible store (OpenStack Swift on 127.0.0.1), and 8 downloads of a 50 MB upload at once
// from each kind of store, with the host's memory while they stream.
#include "../tests/host/HostProgram.h"
#include "../tests/host/TestHost.h"
#include "../tests/host/TestS3Store.h"
#include "Scene.h"
#include "core/images/Images.h"
#include "core/uploads/Kuvari.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Encoded on the first call and kept until the program ends, so each benchmark uploads or seals
// the same bytes.
const QByteArray& screenshotPNG() {
    static const QByteArray png = Images::png(desktopScreenshot()).value();
    return png;
}

void seal(benchmark::State& state) {
    // One key serves all iterations; making it is not part of the time.
    const QByteArray key = *Kuvari::newKey();
    for (auto _ : state) benchmark::DoNotOptimize(Kuvari::encrypt(screenshotPNG(), key));
    state.SetBytesProcessed(state.iterations() * screenshotPNG().size());
}
BENCHMARK(seal)->Unit(benchmark::kMillisecond)->UseRealTime();

void sealAndUpload(benchmark::State& state) {
    TestHost host;
    host.setNow(QDateTime::currentDateTimeUtc());
    const Kuvari kuvari(host.url({}));
    QObject context;
    for (auto _ : state) {
        // The callback writes to this variable and to the state by reference, so the iteration
        // must not end before it has run. It sets the flag on failure too, or the wait below would
        // never end.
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

// Reads the resident memory of another process, in KiB, or -1 when it cannot be read, for example
// because the process has ended.
qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmRSS:   51234 kB" becomes "51234 kB" after the trim, and its first part is
    // the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// 200 uploads of 1 MB from 8 clients, each client on one of `hosts` in turn, three rounds.
void uploadRounds(const char* name, const std::vector<HostProgram*>& hosts) {
    const std::string body(1 << 20, 's');
    for (int round = 1; round <= 3; ++round) {
        // Counted from eight threads at once, hence atomic; it starts at zero in each round.
        std::atomic<int> failed = 0;
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&, c] {
                // With two hosts, clients 0, 2, 4 and 6 use the first and 1, 3, 5 and 7 the
                // second; with one host all eight share it. Each thread has its own client, and
                // takes its number by value because the loop goes on changing it.
                httplib::Client client("127.0.0.1", hosts[size_t(c) % hosts.size()]->port());
                for (int i = 0; i < 25; ++i) {
                    const auto reply = client.Post("/api/files", {{"X-Encrypted", "1"}}, body,
                                                   "application/octet-stream");
                    // No reply at all counts as a failure and is tested first, as there is then no
                    // status to read. A failed upload does not stop its client, so 8 × 25 = 200
                    // are tried in every round.
                    if (!reply || reply->status != 200) ++failed;
                }
            });
        // The memory is read after all clients are done, so it is what the hosts keep after the
        // load, not their peak during it.
        for (auto& client : clients) client.join();
        QStringList memory;
        for (const HostProgram* host : hosts)
            memory.append(QString::number(residentKiB(host->pid())) + QStringLiteral(" KiB"));
        // The rate is 200 uploads × 1000 ms over the elapsed time: 4000 ms gives 50 per second.
        std::printf(
            "%s round %d: 200 uploads of 1 MB in %lld ms (%.0f per second), %d failed, "
            "host resident %s\n",
            name, round, clock.elapsed(), 200000.0 / double(clock.elapsed()), failed.load(),
            qPrintable(memory.join(QStringLiteral(", "))));
    }
}

// 8 clients at once each download one 50 MB upload; the host's memory is sampled meanwhile.
void largeDownloads(const char* name, HostProgram& host) {
    const std::string body(50 << 20, 'L');
    httplib::Client uploader("127.0.0.1", host.port());
    uploader.set_read_timeout(std::chrono::seconds(60));
    const auto reply =
        uploader.Post("/api/files", {{"X-Encrypted", "1"}}, body, "application/octet-stream");
    if (!reply || reply->status != 200) {
        std::printf("%s: the 50 MB upload failed\n", name);
        return;
    }
    // The reply names the upload by a full URL. Only its path is kept, since the clients below
    // connect to the host's port themselves.
    const std::string path = QUrl(QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                                      .object()
                                      .value("url")
                                      .toString())
                                 .path()
                                 .toStdString() +
                             "?raw=1";
    // Taken after the upload, so it includes whatever memory the upload left in use.
    const qint64 before = residentKiB(host.pid());
    std::atomic<qint64> peak = before;
    std::atomic<bool> done = false;
    // Only this thread changes the peak, so loading and storing it in two steps loses nothing. It
    // starts from the earlier reading and a failed one (-1) cannot lower it. A rise shorter than
    // the 5 ms between samples can be missed.
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), residentKiB(host.pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<int> whole = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", host.port());
            client.set_read_timeout(std::chrono::seconds(60));
            size_t received = 0;
            // The receiver counts each piece and drops it, so eight bodies of 50 MB do not pile up
            // in this process. Returning true lets the download go on.
            const auto got = client.Get(path.c_str(), [&](const char*, size_t size) {
                received += size;
                return true;
            });
            // A download is whole when its status is 200 and its byte count matches; the bytes
            // themselves are not compared.
            if (got && got->status == 200 && received == body.size()) ++whole;
        });
    for (auto& client : clients) client.join();
    // The flag must be set before the join, because the sampler loops until it sees it.
    done = true;
    sampler.join();
    std::printf(
        "%s: 8 downloads of 50 MB at once in %lld ms, %d whole; host resident %lld KiB "
        "before, at most %lld KiB while they streamed\n",
        name, clock.elapsed(), whole.load(), before, peak.load());
}

void hostUnderLoad(benchmark::State& state) {
    // Declared before the host, so the folder is removed only after the host object is gone.
    QTemporaryDir data;
    HostProgram host({"--data", data.path()});
    for (auto _ : state) {
        uploadRounds("folder store, one host", {&host});
        largeDownloads("folder store", host);
    }
}
BENCHMARK(hostUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two hosts on one bucket: what a second machine behind a load balancer would be.
void hostsOnOneBucket(benchmark::State& state, TestS3Store::Kind kind, const char* name) {
    const auto store = TestS3Store::start(kind);
    if (!store) return state.SkipWithError("the store did not come up (tests/support)");
    // Both hosts get the arguments for this one new bucket, so they work on the same stored files.
    const QByteArray bucket = store->newBucket().bucket;
    HostProgram a(store->arguments(bucket), store->environment());
    HostProgram b(store->arguments(bucket), store->environment());
    for (auto _ : state) {
        uploadRounds(qPrintable(QStringLiteral("%1, two hosts").arg(QLatin1String(name))),
                     {&a, &b});
        // All eight downloads go to the first host, and the memory printed is that host's alone.
        largeDownloads(name, a);
    }
}
// The second argument names the case in the report; the ones after it are passed on to the
// function.
BENCHMARK_CAPTURE(hostsOnOneBucket, swift, TestS3Store::Kind::swift, "S3 store (Swift)")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(hostsOnOneBucket, rgw, TestS3Store::Kind::rgw, "S3 store (Ceph RGW)")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
