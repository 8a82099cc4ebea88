#include "backend/local/ratelimiter.h"

#include <algorithm>

namespace {

// Full buckets are forgotten every so many requests, so that the map holds only recent clients.
constexpr std::size_t pruneEvery = 1024;

} // namespace

RateLimiter::RateLimiter(double perInterval, std::chrono::seconds interval, double burst,
                         Clock clock)
    : m_perSecond(perInterval / static_cast<double>(interval.count()))
    , m_burst(burst)
    , m_clock(std::move(clock)) {}

bool RateLimiter::admit(const std::string& key) {
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    if (++m_admitsSincePrune >= pruneEvery) {
        prune(now);
    }
    auto [it, added] = m_buckets.try_emplace(key, Bucket{m_burst, now});
    Bucket& bucket = it->second;
    if (!added) {
        const std::chrono::duration<double> elapsed = now - bucket.updated;
        bucket.tokens = std::min(m_burst, bucket.tokens + elapsed.count() * m_perSecond);
        bucket.updated = now;
    }
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

void RateLimiter::prune(std::chrono::steady_clock::time_point now) {
    m_admitsSincePrune = 0;
    std::erase_if(m_buckets, [&](const auto& entry) {
        const std::chrono::duration<double> elapsed = now - entry.second.updated;
        return entry.second.tokens + elapsed.count() * m_perSecond >= m_burst;
    });
}
