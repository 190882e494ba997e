/*
 * Turns termination signals into an ordinary quit: the handler writes a byte to a pipe, a notifier
 * sees it in the event loop, and the slot there calls quit(). The pipe belongs to the process, so
 * a later object reuses it.
 */
#include "app/shell/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

namespace {

// A signal handler may only write to a pipe; the event loop reads the other end.
std::array<int, 2> wake{-1, -1};
constexpr std::array<int, 3> quitting{SIGTERM, SIGINT, SIGHUP};

void noted(int) {
    const char byte = 1;
    // The result does not matter: if the pipe is full, the bytes already in it wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitting) ::sigaction(signal, &action, nullptr);
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    if (wake[0] < 0 && ::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [] {
        char bytes[16];
        // Empties the pipe; as it is non-blocking, read() fails once nothing is left instead of
        // hanging.
        while (::read(wake[0], bytes, sizeof bytes) > 0) {
        }
        handleWith(SIG_DFL);
        QCoreApplication::quit();
    });
    // Comes last, so the handler never runs without a pipe to write to.
    handleWith(noted);
}

QuitOnSignals::~QuitOnSignals() {
    handleWith(SIG_DFL);
}
