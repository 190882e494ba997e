#pragma once

#include "host/RequestHead.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

// Serves the host's routes on a listening socket of its own. One thread accepts connections and
// waits for all their request heads at once, within a deadline and the head's limits; only a
// whole, acceptable head goes to a worker, which serves that one request, then closes the
// connection. So clients that send their heads slowly, or never finish them, take no worker, and
// a worker's time with one client is bounded too.
class HostServer {
public:
    struct Limits {
        RequestHead::Limits head;
        std::chrono::milliseconds headTime{10'000};  // from accepting to the head's blank line
        long long slowestBytesPerSecond = 64 << 10;  // a body or answer may take its size at this
        std::chrono::seconds baseTime{30};           // plus this, after the head
        int workers = 8;
        int waiting = 1024;          // connections whose heads are still arriving
        int waitingPerAddress = 32;  // of those, from one address
        int backlog = 1024;          // of the listening socket
    };

    HostServer();
    explicit HostServer(Limits limits);
    ~HostServer();
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    httplib::Server& routes();
    // Listens on `host` (an address or a name) and `port`, 0 for one the system picks; the port
    // listened on, or -1 with `problem` set.
    int bind(const std::string& host, int port, std::string* problem);
    // Serves until stop(); the requests under way are finished first.
    void run();
    // From any thread. run() returns soon after.
    void stop();
    bool running() const;

private:
    struct Inner;
    std::unique_ptr<Inner> inner_;
};
