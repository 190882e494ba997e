#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Ends the event loop on SIGTERM, SIGINT or SIGHUP, so the program shuts down as it does when
// the user chooses Quit: what it holds on the desktop (the input a scrolling capture grabbed, the
// pointer it scrolls with) is let go. A second signal, while that takes its time, ends it at once.
class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
