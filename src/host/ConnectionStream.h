#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

// One accepted connection as the router reads and writes it: first the bytes already read with
// its head, then the socket. Reading and writing each end at a deadline, so a client that sends
// or takes its bytes slowly holds a worker for a bounded time.
class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;
    ConnectionStream(int fd, std::string already, Clock::time_point readsEnd,
                     Clock::time_point writesEnd);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // How long one read or write waits for the peer at most, within the deadlines.
    static constexpr std::chrono::seconds stall{10};

private:
    bool wait(short events, Clock::time_point end) const;

    int fd_;
    std::string already_;
    size_t taken_ = 0;
    Clock::time_point readsEnd_, writesEnd_;
};
