// kelvane-host: keeps uploaded screenshots for a while and serves their links.
//   kelvane-host --data DIR | --store s3 --s3-endpoint URL --s3-bucket NAME [--s3-region R]
//                [--listen ADDRESS:PORT] [--public-url URL] [--max-size-mb N]
//                [--max-lifetime-hours N] [--uploads-per-minute N]
#include "host/FileStore.h"
#include "host/HostServer.h"
#include "host/HostService.h"
#include "host/S3Store.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Goes to stdout for --help and to stderr after some command-line errors. The listen default is
// written again in main, so change both together.
const char* usage =
    "usage: kelvane-host --data DIR [options]\n"
    "       kelvane-host --store s3 --s3-endpoint URL --s3-bucket NAME [--s3-region R] [options]\n"
    "options: [--listen ADDRESS:PORT] [--public-url URL] [--max-size-mb N]\n"
    "         [--max-lifetime-hours N] [--uploads-per-minute N]\n"
    "  --data                 where uploads are kept (made if missing, private to this user)\n"
    "  --store s3             keep them in a bucket of an S3-compatible object store instead,\n"
    "                         which any number of hosts may share; the keys are read from\n"
    "                         KELVANE_S3_ACCESS_KEY and KELVANE_S3_SECRET_KEY\n"
    "  --s3-endpoint          the store's address, http(s)://HOST[:PORT]\n"
    "  --s3-bucket            the bucket, which must exist\n"
    "  --s3-region            the region the store signs for (us-east-1)\n"
    "  --s3-timeout-seconds   longest wait for the store's next bytes (10)\n"
    "  --listen               address and port to serve on (127.0.0.1:8470); port 0 picks one\n"
    "  --public-url           how links begin, e.g. https://share.example.org behind a TLS proxy\n"
    "                         (http://ADDRESS:PORT unless given)\n"
    "  --max-size-mb          largest upload (50)\n"
    "  --max-lifetime-hours   longest a file is kept, whatever is asked (168)\n"
    "  --uploads-per-minute   per client address (30)\n";

// Returns the status so that main can print and leave in one statement: 2 for a bad command line,
// 1 for a failure while starting.
int fail(const QString& message, int status = 1) {
    std::fprintf(stderr, "kelvane-host: %s\n", qPrintable(message));
    return status;
}

// The host is kept without brackets, as bind gets it; main puts them back for links.
struct Listen {
    std::string host;
    int port = 0;
};

// "127.0.0.1:8470", "[::1]:8470", "0.0.0.0:80".
std::optional<Listen> parseListen(const QString& text) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8470" splits into "[::1]" and 8470, and the brackets then come off.
    const qsizetype colon = text.lastIndexOf(u':');
    // Refuses text without a colon (-1) as well as text with nothing before it (0).
    if (colon <= 0) return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    bool number = false;
    const int port = text.mid(colon + 1).toInt(&number);
    // Emptiness is tested after the brackets are gone, which catches "[]:80".
    if (!number || port < 0 || port > 65535 || host.isEmpty()) return std::nullopt;
    return Listen{host.toStdString(), port};
}

// Nothing for zero, negative numbers, text that is no number and values too large for an int.
std::optional<int> positive(const QString& text) {
    bool number = false;
    const int value = text.toInt(&number);
    return number && value > 0 ? std::optional(value) : std::nullopt;
}

void logLine(const QString& line) {
    std::fprintf(stderr, "kelvane-host: %s\n", qPrintable(line));
}

// Where uploads go; the failure's status is the exit status.
Result<std::unique_ptr<UploadStore>> openStore(const QString& kind, const QString& data,
                                               S3Client::Config s3) {
    if (kind == u"folder") {
        if (data.isEmpty())
            return Failure{QStringLiteral("--data DIR is required\n%1").arg(usage), 2};
        auto store = std::make_unique<FileStore>(data);
        // The folder is prepared here, before any other thread knows the store. The failure is
        // rebuilt with status 1 because main exits with whatever status it carries.
        if (const Status opened = store->open(); !opened)
            return Failure{opened.failure().message, 1};
        return std::unique_ptr<UploadStore>(std::move(store));
    }
    if (!data.isEmpty())
        return Failure{QStringLiteral("--data and --store s3 exclude each other"), 2};
    // Keys on a command line would be seen by every user of the machine.
    s3.credentials.accessKey = qgetenv("KELVANE_S3_ACCESS_KEY");
    s3.credentials.secretKey = qgetenv("KELVANE_S3_SECRET_KEY");
    // Has to come after the keys are filled in, as they are part of the configuration being
    // checked.
    if (const auto problem = S3Client::problemWith(s3)) {
        // With either key empty, the message names the two variables whatever problem was
        // reported.
        const bool keys = s3.credentials.accessKey.isEmpty() || s3.credentials.secretKey.isEmpty();
        return Failure{keys ? QStringLiteral("set KELVANE_S3_ACCESS_KEY and KELVANE_S3_SECRET_KEY "
                                             "to the store's keys")
                            : *problem,
                       2};
    }
    // `s3` is this function's own copy, so the keys never reach the configuration main keeps for
    // naming the bucket.
    return std::unique_ptr<UploadStore>(std::make_unique<S3Store>(std::move(s3), logLine));
}

}  // namespace

// Reads the options, opens the store, blocks the stop signals, binds, and then serves on this
// thread until run returns. The two helper threads use locals of this function by reference, so
// both must be joined before it ends.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    QString data, publicUrl, storeKind = QStringLiteral("folder");
    S3Client::Config s3;
    Listen listen{"127.0.0.1", 8470};
    HostService::Options options;
    // Except for --help, flags come in pairs with a value, and the loop steps over both. A flag
    // given twice keeps its last value.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& flag = a[i];
        if (flag == u"--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Checked before the index moves on, so a trailing flag can't read past the list.
        if (i + 1 >= a.size())
            return fail(QStringLiteral("%1 needs a value\n%2").arg(flag, usage), 2);
        const QString value = a[++i];
        if (flag == u"--data") {
            data = value;
        } else if (flag == u"--store") {
            if (value != u"s3" && value != u"folder")
                return fail(QStringLiteral("--store takes s3 or folder, not %1").arg(value), 2);
            storeKind = value;
        } else if (flag == u"--s3-endpoint") {
            s3.endpoint = value.endsWith(u'/') ? value.chopped(1) : value;
        } else if (flag == u"--s3-bucket") {
            s3.bucket = value.toUtf8();
        } else if (flag == u"--s3-region") {
            s3.credentials.region = value.toUtf8();
        } else if (flag == u"--listen") {
            const auto parsed = parseListen(value);
            if (!parsed)
                return fail(QStringLiteral("--listen takes ADDRESS:PORT, not %1").arg(value), 2);
            listen = *parsed;
        } else if (flag == u"--public-url") {
            // Parsed only to check it; the text itself is kept, less one trailing slash.
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
                url.host().isEmpty())
                return fail(QStringLiteral("--public-url takes an http or https address"), 2);
            publicUrl = value.endsWith(u'/') ? value.chopped(1) : value;
        } else if (const auto n = positive(value); n && flag == u"--max-size-mb") {
            // `n` was declared in the condition above and stays in scope for the branches that
            // follow. Widening comes before the shift: 4096 MB is 4294967296 bytes, too many for
            // an int.
            options.maxBytes = qint64(*n) << 20;
        } else if (n && flag == u"--max-lifetime-hours") {
            options.maxLifetimeHours = *n;
        } else if (n && flag == u"--uploads-per-minute") {
            options.uploadsPerMinute = *n;
        } else if (n && flag == u"--s3-timeout-seconds") {
            s3.stallTime = std::chrono::seconds(*n);
        } else {
            // Reached by unknown flags and by numeric flags whose value isn't a positive number.
            return fail(
                QStringLiteral("unknown option or bad value: %1 %2\n%3").arg(flag, value, usage),
                2);
        }
    }
    const auto store = openStore(storeKind, data, s3);
    if (!store) return fail(store.failure().message, store.failure().status);
    const QString storeName =
        storeKind == u"s3"
            ? QStringLiteral("bucket %1 at %2").arg(QString::fromUtf8(s3.bucket), s3.endpoint)
            : data;
    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must precede the threads started below, which inherit the mask. A thread without it could
    // receive the signal, and the default action would end the process with no orderly stop.
    // sigwait also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HostServer::Limits limits;
    // The server's limit on a request body and the service's limit on an upload come from the same
    // option.
    limits.head.maxBody = options.maxBytes;
    HostServer server(limits);
    std::string whyNot;
    // Binding comes before the public address is built, because with port 0 the real port is known
    // only from this result.
    const int port = server.bind(listen.host, listen.port, &whyNot);
    if (port < 0)
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(QString::fromStdString(listen.host))
                        .arg(listen.port)
                        .arg(QString::fromStdString(whyNot)));
    // A colon in the host means IPv6, which needs brackets in a URL: "::1" becomes "[::1]".
    const QString hostText = QString::fromStdString(listen.host).contains(u':')
                                 ? u'[' + QString::fromStdString(listen.host) + u']'
                                 : QString::fromStdString(listen.host);
    options.publicUrl =
        publicUrl.isEmpty() ? QStringLiteral("http://%1:%2").arg(hostText).arg(port) : publicUrl;
    HostService service(*store.value(), options);
    // Routes are in place before run starts, so the first request already finds them.
    service.route(server.routes());

    std::mutex mutex;
    std::condition_variable stopped;
    // Guarded by `mutex`; tells the sweeper to finish.
    bool stopping = false;
    // Sweeps at start and each minute, off the serving threads: a store that is down may take
    // its deadline to say so.
    std::thread sweeper([&] {
        // A store that is down now may be up later: the host serves anyway, and says so on
        // /healthz.
        if (const Status reachable = store.value()->reachable(); !reachable)
            logLine(QStringLiteral("the store cannot be used yet: %1")
                        .arg(reachable.failure().message));
        // The lock is dropped during a sweep, so main can set `stopping` without waiting for a
        // slow store. The wait tests the flag before it sleeps, so a stop that arrives during a
        // sweep is noticed right after it. A timeout yields false and starts the next round.
        std::unique_lock lock(mutex);
        do {
            lock.unlock();
            (void)store.value()->sweep(QDateTime::currentDateTimeUtc());
            lock.lock();
        } while (!stopped.wait_for(lock, std::chrono::minutes(1), [&] { return stopping; }));
    });
    std::thread waiter([&] {
        int signal = 0;
        // Sleeps until one of the blocked signals is pending, then stops the server from an
        // ordinary thread, free of the limits on signal handlers.
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    std::printf("kelvane-host: serving %s on %s:%d, files in %s\n", qPrintable(options.publicUrl),
                listen.host.c_str(), port, qPrintable(storeName));
    // Output to a pipe is buffered, so without this a parent process waiting to learn the port
    // might not see the line while the host runs.
    std::fflush(stdout);
    server.run();
    {
        // Set under the lock so that the sweeper cannot test the flag, find it false and then miss
        // the notification.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    stopped.notify_all();
    // Waits for a sweep in progress, so the store is still there while it is being used.
    sweeper.join();
    if (waiter.joinable()) {
        // Wakes the signal thread when the server ended by itself.
        pthread_kill(waiter.native_handle(), SIGTERM);
        // After such a wake-up the thread still calls stop, on a server whose run has returned;
        // `server` must therefore outlive this join.
        waiter.join();
    }
    return 0;
}
