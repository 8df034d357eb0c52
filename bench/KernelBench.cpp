// The text and CSV kernels on in-memory data, without file I/O.

#include "common/Utf8.h"
#include "tools/CsvTool.h"
#include "tools/TextTool.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace compactra;

// Builds at least size bytes of CRLF-ended lines from the fixed seed 7, so every run times the
// same text. With r in 0..9, r == 0 gives a line of only spaces and tabs, r == 1 gives an empty
// line, r of 2 or 3 adds a four-space indent, and larger r gives an unindented line. The runs of
// blanks are what compaction has to squeeze, and the result can overshoot size by at most one
// line.
std::string sampleText(std::size_t size)
{
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) {
        const int r = static_cast<int>(random() % 10);
        if (r == 0)
            text += "   \t  ";
        else if (r > 1)
            text += (r < 4 ? "    " : "") + std::string("  word\t\tmore   text here ") + std::to_string(random() % 100000) + "   ";
        text += "\r\n";
    }
    return text;
}

// Same idea with seed 11 and r in 0..19. r == 0 gives a row of blank cells, r == 1 gives an empty
// line, and any other r gives a row of five fields with spaces around the cells and two empty
// fields at the end. The first field embeds the current text size, so ids never repeat.
std::string sampleCsv(std::size_t size)
{
    std::mt19937 random(11);
    std::string text;
    while (text.size() < size) {
        const int r = static_cast<int>(random() % 20);
        if (r == 0)
            text += " , , ,,";
        else if (r > 1)
            text += " id" + std::to_string(text.size()) + " , name " + std::to_string(random() % 999) + " ,  " + std::to_string(r) + " , city,,";
        text += "\r\n";
    }
    return text;
}

// 32 << 20 is 33,554,432 bytes, a 32 MiB input for every benchmark.
constexpr std::size_t kSize = 32 << 20;

void compactText(benchmark::State& state)
{
    const std::string text = sampleText(kSize);
    for (auto _ : state) {
        std::size_t made = 0;
        // The sink only counts bytes, so the output is never stored and only compaction is timed.
        // A new compactor each iteration carries no state from the last one.
        text::TextCompactor compactor([&](std::string_view piece) { made += piece.size(); });
        compactor.feed(text);
        compactor.finish();
        // Keeps the count observable so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(made);
    }
    // Throughput is the iteration count times the input size, so the benchmarks compare in bytes
    // per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(compactText)->Unit(benchmark::kMillisecond);

void validateUtf8(benchmark::State& state)
{
    const std::string text = sampleText(kSize);
    for (auto _ : state)
        requireValidUtf8(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(validateUtf8)->Unit(benchmark::kMillisecond);

void readCsvTable(benchmark::State& state)
{
    const std::string text = sampleCsv(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::CsvTable::fromText(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(readCsvTable)->Unit(benchmark::kMillisecond);

void compactCsv(benchmark::State& state)
{
    const std::string text = sampleCsv(kSize);
    // The table is parsed once outside the loop, so only csv::compact is timed here.
    const auto table = csv::CsvTable::fromText(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::compact(*table));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(compactCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
