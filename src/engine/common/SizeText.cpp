#include "common/SizeText.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace compactra {

namespace {

constexpr std::array<double, 7> kPowersOfTen = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// True when the exact value of `value` lies exactly halfway between two numbers
// with `decimals` digits, which is the one case printf (round-half-even) gets
// different from the rule we need.
bool isExactTie(double value, int decimals)
{
    const double factor = 2 * kPowersOfTen[decimals];
    const double doubled = value * factor;
    // fma yields the exact remainder of the product, so zero means it was exact.
    if (std::fma(value, factor, -doubled) != 0 || !std::isfinite(doubled))
        return false;
    return std::trunc(doubled) == doubled && std::fmod(std::fabs(doubled), 2.0) == 1.0;
}

} // namespace

std::string formatFixed(double value, int decimals)
{
    assert(decimals >= 0 && decimals < static_cast<int>(kPowersOfTen.size()));
    if (isExactTie(value, decimals)) {
        // Step just past the tie, away from zero. A tie needs a resolution of half a
        // unit of the result, so one step never reaches the next rounding boundary.
        value = std::nextafter(value, value < 0 ? -INFINITY : INFINITY);
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string formatBytes(std::int64_t bytes)
{
    if (bytes <= 0)
        return "0 B";
    // Beyond GB the list goes on with TB, PB and EB so that every 64-bit count has a unit.
    static constexpr std::array<const char*, 7> kUnits = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    const auto b = static_cast<double>(bytes);
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(std::floor(std::log(b) / std::log(1024.0))),
                                             kUnits.size() - 1);
    const double scaled = b / std::pow(1024.0, static_cast<double>(index));
    return formatFixed(scaled, 2) + " " + kUnits[index];
}

double compressionRatio(std::int64_t originalBytes, std::int64_t resultBytes)
{
    if (originalBytes < 1 || resultBytes < 1)
        return 0;
    return (1 - static_cast<double>(resultBytes) / static_cast<double>(originalBytes)) * 100;
}

double savedShare(std::int64_t originalBytes, std::int64_t resultBytes)
{
    if (originalBytes < 1 || resultBytes < 1)
        return 0;
    return static_cast<double>(originalBytes - resultBytes) / static_cast<double>(originalBytes) * 100;
}

double clampedCompressionRatio(std::int64_t originalBytes, std::int64_t resultBytes)
{
    return std::clamp(compressionRatio(originalBytes, resultBytes), 0.0, 100.0);
}

std::string formatFileSizeDecimal(double bytes)
{
    if (bytes <= 0)
        return "0 KB";
    if (bytes >= 1'000'000)
        return formatFixed(bytes / 1'000'000, 2) + " MB";
    return formatFixed(bytes / 1000, 0) + " KB";
}

std::string formatFileSizeBinary(std::int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes > 1'048'575)
        return formatFixed(static_cast<double>(bytes) / 1'048'576, 2) + " MB";
    return formatFixed(static_cast<double>(bytes) / 1024, 2) + " KB";
}

std::string formatKilobytes(std::int64_t bytes)
{
    return formatFixed(static_cast<double>(bytes) / 1024, 2) + " KB";
}

std::string formatKilobytesSaved(std::int64_t originalBytes, std::int64_t resultBytes)
{
    if (originalBytes < 1 || resultBytes < 1)
        return "0 KB";
    return formatKilobytes(std::clamp<std::int64_t>(originalBytes - resultBytes, 0, originalBytes));
}

std::string formatPercent(double ratio)
{
    return formatFixed(ratio, 2) + "%";
}

} // namespace compactra
