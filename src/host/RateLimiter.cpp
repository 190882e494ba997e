/*
 * Keeps the times of accepted uploads per address and counts those under a minute old.
 */
#include "host/RateLimiter.h"

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
    const auto window = std::chrono::minutes(1);
    std::lock_guard lock(mutex_);
    if (now - lastCleanUp_ > window) {
        std::erase_if(recent_, [&](const auto& entry) {
            return entry.second.empty() || now - entry.second.back() > window;
        });
        lastCleanUp_ = now;
    }
    auto& times = recent_[address];
    while (!times.empty() && now - times.front() >= window) times.pop_front();
    // Refusals are not recorded, so at the limit an address waits just until its oldest upload is
    // a minute old.
    if (int(times.size()) >= perMinute_) return false;
    times.push_back(now);
    return true;
}
