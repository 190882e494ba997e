#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// How many uploads one address may make in a minute. Safe from any thread; addresses that have
// been quiet for a minute are forgotten, so the table stays small.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
    // Counts an upload from `address` at `now`; false when it is one too many.
    bool allow(const std::string& address, Clock::time_point now = Clock::now());

private:
    int perMinute_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> recent_;
    Clock::time_point lastCleanUp_;
};
