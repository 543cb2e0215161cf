#pragma once
// Order statistics of one run's samples, and the text forms the table uses.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bench {

// The value below which `share` (0..1) of the samples lie, nearest rank; NaN for no samples.
inline double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return std::nan("");
    std::sort(samples.begin(), samples.end());
    const double rank = std::ceil(share * double(samples.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(samples.size()))) - 1;
    return samples[index];
}

// The middle sample, or the mean of the two middle ones.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return std::nan("");
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

// A span of the steady clock in milliseconds.
inline double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline QString fixed(double value, int decimals = 1)
{
    return std::isnan(value) ? QStringLiteral("n/a") : QString::number(value, 'f', decimals);
}

inline QString millis(double value, int decimals = 1) { return fixed(value, decimals) + QStringLiteral(" ms"); }

} // namespace bench
