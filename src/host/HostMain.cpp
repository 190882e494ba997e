// kelvane-host: keeps uploaded screenshots for a while and serves their links.
//   kelvane-host --data DIR [--listen ADDRESS:PORT] [--public-url URL] [--max-size-mb N]
//                [--max-lifetime-hours N] [--uploads-per-minute N]
#include "FileStore.h"
#include "HostServer.h"
#include "HostService.h"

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

const char* usage =
    "usage: kelvane-host --data DIR [--listen ADDRESS:PORT] [--public-url URL]\n"
    "                    [--max-size-mb N] [--max-lifetime-hours N] [--uploads-per-minute N]\n"
    "  --data                 where uploads are kept (made if missing, private to this user)\n"
    "  --listen               address and port to serve on (127.0.0.1:8470); port 0 picks one\n"
    "  --public-url           how links begin, e.g. https://share.example.org behind a TLS proxy\n"
    "                         (http://ADDRESS:PORT unless given)\n"
    "  --max-size-mb          largest upload (50)\n"
    "  --max-lifetime-hours   longest a file is kept, whatever is asked (168)\n"
    "  --uploads-per-minute   per client address (30)\n";

// Hands back the exit status so that main can end with `return fail(...)`: 2 for a command line it
// can't use, 1 when the folder or the socket fails.
int fail(const QString& message, int status = 1) {
    std::fprintf(stderr, "kelvane-host: %s\n", qPrintable(message));
    return status;
}

struct Listen {
    std::string host;
    int port = 0;
};

// "127.0.0.1:8470", "[::1]:8470", "0.0.0.0:80".
std::optional<Listen> parseListen(const QString& text) {
    // The last colon splits the text, so an IPv6 address keeps its own: "[::1]:8470" splits at
    // index 5 into "[::1]" and 8470, and the brackets then come off to leave "::1".
    const qsizetype colon = text.lastIndexOf(u':');
    // Covers both no colon (-1) and nothing before it (0).
    if (colon <= 0) return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    bool number = false;
    const int port = text.mid(colon + 1).toInt(&number);
    // The host is tested again because "[]:80" is empty once its brackets are gone. Port 0 passes,
    // as it asks the system to pick.
    if (!number || port < 0 || port > 65535 || host.isEmpty()) return std::nullopt;
    return Listen{host.toStdString(), port};
}

// toInt also fails on a number too large for an int, so that is refused like a word, zero or a
// negative.
std::optional<int> positive(const QString& text) {
    bool number = false;
    const int value = text.toInt(&number);
    return number && value > 0 ? std::optional(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    QString data, publicUrl;
    Listen listen{"127.0.0.1", 8470};
    HostService::Options options;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& flag = a[i];
        if (flag == u"--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i + 1 >= a.size())
            return fail(QStringLiteral("%1 needs a value\n%2").arg(flag, usage), 2);
        const QString value = a[++i];
        if (flag == u"--data") {
            data = value;
        } else if (flag == u"--listen") {
            const auto parsed = parseListen(value);
            if (!parsed)
                return fail(QStringLiteral("--listen takes ADDRESS:PORT, not %1").arg(value), 2);
            listen = *parsed;
        } else if (flag == u"--public-url") {
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
                url.host().isEmpty())
                return fail(QStringLiteral("--public-url takes an http or https address"), 2);
            // Links are made by appending "/f/" and the id, so one closing slash is dropped to
            // avoid "//f/".
            publicUrl = value.endsWith(u'/') ? value.chopped(1) : value;
        } else if (const auto n = positive(value); n && flag == u"--max-size-mb") {
            // `n` stays in scope through the branches below; when the value is no positive number
            // they are all passed over and the last one refuses it. Widening before the shift
            // keeps 2048 MB and more from overflowing an int; 50 gives 52,428,800 bytes.
            options.maxBytes = qint64(*n) << 20;
        } else if (n && flag == u"--max-lifetime-hours") {
            options.maxLifetimeHours = *n;
        } else if (n && flag == u"--uploads-per-minute") {
            options.uploadsPerMinute = *n;
        } else {
            return fail(
                QStringLiteral("unknown option or bad value: %1 %2\n%3").arg(flag, value, usage),
                2);
        }
    }
    if (data.isEmpty()) return fail(QStringLiteral("--data DIR is required\n%1").arg(usage), 2);

    FileStore store(data);
    QString problem;
    if (!store.open(&problem)) return fail(problem);

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the first thread is started: threads inherit this mask, and a thread
    // without it could take the signal and end the process by the default action. sigwait needs
    // the signals blocked too.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HostServer::Limits limits;
    limits.head.maxBody = options.maxBytes;
    HostServer server(limits);
    std::string whyNot;
    // Binding comes before the public URL is made, since with port 0 the real port is known only
    // now.
    const int port = server.bind(listen.host, listen.port, &whyNot);
    if (port < 0)
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(QString::fromStdString(listen.host))
                        .arg(listen.port)
                        .arg(QString::fromStdString(whyNot)));
    const QString hostText = QString::fromStdString(listen.host).contains(u':')
                                 ? u'[' + QString::fromStdString(listen.host) + u']'
                                 : QString::fromStdString(listen.host);
    options.publicUrl =
        publicUrl.isEmpty() ? QStringLiteral("http://%1:%2").arg(hostText).arg(port) : publicUrl;
    HostService service(store, options);
    // The routes are in place before run() starts the workers that read them.
    service.route(server.routes());

    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread sweeper([&] {
        std::unique_lock lock(mutex);
        // Gives false after a minute without a stop, which leads to a sweep, and true once
        // `stopping` is set. The lock is held during the sweep, so shutdown waits for a sweep
        // under way.
        while (!stopped.wait_for(lock, std::chrono::minutes(1), [&] { return stopping; }))
            store.sweep(QDateTime::currentDateTimeUtc());
    });
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // The sweeper waits a minute before its first round, so what expired while the host was down
    // is deleted here.
    store.sweep(QDateTime::currentDateTimeUtc());
    std::printf("kelvane-host: serving %s on %s:%d, files in %s\n", qPrintable(options.publicUrl),
                listen.host.c_str(), port, qPrintable(data));
    // Output to a pipe or file is buffered, and this line would otherwise stay unseen while the
    // server runs.
    std::fflush(stdout);
    server.run();
    {
        // Set under the mutex, so the sweeper can't test the flag, miss the notification and sleep
        // out its minute.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    stopped.notify_all();
    sweeper.join();
    // The handle stays valid until the join, even if the thread has already returned after a real
    // signal. SIGTERM is blocked there, so sigwait receives it and the process isn't ended.
    if (waiter.joinable()) {
        // Wakes the signal thread when the server ended by itself.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    return 0;
}
