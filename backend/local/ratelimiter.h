#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// A token bucket per key (a client's address), as the hosted Auth service limits its endpoints:
// a full bucket allows a burst, then requests pass only as fast as the bucket refills.
// Thread-safe; the clock is injectable.
class RateLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `perInterval` requests refill the bucket over `interval`; it holds at most `burst`.
    RateLimiter(double perInterval, std::chrono::seconds interval, double burst,
                Clock clock = std::chrono::steady_clock::now);

    // Takes one request from the key's bucket; false when the bucket is empty.
    bool admit(const std::string& key);

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point updated;
    };
    // Refills every bucket up to now, forgetting the full ones: they are as new.
    void prune(std::chrono::steady_clock::time_point now);

    double m_perSecond;
    double m_burst;
    Clock m_clock;
    std::mutex m_mutex;
    std::map<std::string, Bucket> m_buckets;
    std::size_t m_admitsSincePrune = 0;
};
