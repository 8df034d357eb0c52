#pragma once

#include <cstdint>
#include <string>

// The size and saving texts every tool shows. One rounding rule serves all of them:
// the nearest decimal to the exact value of the double, halves away from zero.
namespace compactra {

// `value` with exactly `decimals` digits after the point (0 to 6).
std::string formatFixed(double value, int decimals);

// "0 B" for counts <= 0, otherwise base-1024 units with two decimals ("1.13 KB").
std::string formatBytes(std::int64_t bytes);

// Saving in percent, not clamped; 0 when either size is below one byte.
double compressionRatio(std::int64_t originalBytes, std::int64_t resultBytes);

// (original - result) / original * 100, the Image tool's stored saving and the PowerPoint
// tool's banner. It differs from `compressionRatio` in the last bit, which shows at exact
// halves (160 and 83 give 48.125 here, 48.12499... there).
double savedShare(std::int64_t originalBytes, std::int64_t resultBytes);

// As `compressionRatio`, clamped to 0..100 (PDF and spreadsheet tools).
double clampedCompressionRatio(std::int64_t originalBytes, std::int64_t resultBytes);

// The Image tool's decimal sizes: "0 KB", "12 KB", "1.50 MB".
std::string formatFileSizeDecimal(double bytes);

// The PDF tool's sizes: "1023 B", "1.00 KB", "5120.00 MB" (no GB unit).
std::string formatFileSizeBinary(std::int64_t bytes);

// Every size of the spreadsheet tools: bytes / 1024 with two decimals and " KB".
std::string formatKilobytes(std::int64_t bytes);

// Bytes saved by the spreadsheet tools, clamped to 0..original: "0 KB" without sizes.
std::string formatKilobytesSaved(std::int64_t originalBytes, std::int64_t resultBytes);

// A ratio as the screens print it: two decimals and "%".
std::string formatPercent(double ratio);

} // namespace compactra
