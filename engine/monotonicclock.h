#pragma once

// Seconds on a monotonic clock (std::chrono::steady_clock); only differences are meaningful.
double monotonicSeconds();
