/*
 * Starts the host program for as long as the object lives, learns its port from the first line it
 * prints, and connects an HTTP client to that port. Check port() before using client() or
 * health(): the client exists only once that line has arrived.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>

#include <chrono>
#include <memory>

// kelvane-host itself on 127.0.0.1, on a port it picks, with `arguments` for its store, its
// standard error kept for the caller, and a client of its own.
class HostProgram {
public:
    explicit HostProgram(
        const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(env);
        // Goes to a file, so log() can read it while the program still runs.
        process_.setStandardErrorFile(errors_.filePath("stderr"));
        // All of a test's uploads come from one address, so the per-minute limit is set far above
        // what tests send.
        process_.start(
            QStringLiteral(KELVANE_HOST),
            arguments + QStringList{"--listen", "127.0.0.1:0", "--uploads-per-minute", "100000"});
        if (!process_.waitForReadyRead(10000)) return;
        // "kelvane-host: serving http://127.0.0.1:PORT on …"
        line_ = QString::fromUtf8(process_.readLine());
        port_ = QUrl(line_.section(u' ', 2, 2)).port();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(std::chrono::seconds(30));
    }
    ~HostProgram() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // 0 when it did not start.
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString line() const { return line_; }
    QString log() const {
        QFile errors(errors_.filePath("stderr"));
        return errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()) : QString();
    }
    // Must not be called when port() is 0, as no client was made.
    httplib::Client& client() { return *client_; }
    int health() {
        const auto reply = client_->Get("/healthz");
        return reply ? reply->status : 0;
    }

private:
    // The destructor waits for the process before the members go, so errors_ outlasts its writing.
    QProcess process_;
    QTemporaryDir errors_;
    QString line_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};
