// The read-back's share of a tool's job, in processor time (user + system, the
// PDF tool's render workers included), for bench/run readback. The job runs as the
// window and the CLI run it, then the read-back alone is timed on its result.
// Usage: read_back_cost TOOL INPUT [RUNS]   (prints the median of RUNS, default 3)

#include "common/Error.h"
#include "common/ProcessFolder.h"
#include "tools/ReadBack.h"
#include "tools/Tool.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Adds user and system processor time for this process and for its children, so work done in child
// processes counts too. For example, 1 s and 250,000 µs of user time with no system time gives
// 1.25.
double processorSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Sorts a copy and takes the element at size / 2, which is the upper middle for an even count:
// with 4 values it takes index 2. The caller's runs is at least 1, so the vector is never empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    using namespace compactra;
    if (argc < 3) {
        std::fprintf(stderr, "usage: read_back_cost TOOL INPUT [RUNS]\n");
        return 2;
    }
    const tools::ToolDescriptor* tool = tools::findTool(argv[1]);
    if (!tool) {
        std::fprintf(stderr, "unknown tool %s\n", argv[1]);
        return 2;
    }
    // Clamped to at least 1, so "0" or a negative count still runs once and median always has a
    // value.
    const int runs = argc > 3 ? std::max(1, std::stoi(argv[3])) : 3;
    try {
        // One temporary folder serves every run.
        const ProcessFolder temporary = ProcessFolder::make(std::filesystem::temp_directory_path(), "read-back-cost");
        std::vector<double> jobs;
        std::vector<double> readBacks;
        std::int64_t resultSize = 0;
        for (int run = 0; run < runs; ++run) {
            // Each run gets its own time value, one millisecond apart.
            const tools::JobContext context{.temporaryFolder = temporary.path(), .nowMilliseconds = 1700000000000 + run};
            // Three readings bracket the job and then the read-back, so each difference is the
            // processor time of one step alone.
            const double start = processorSeconds();
            const tools::ToolOutcome outcome = tool->compress(argv[2], context);
            const double made = processorSeconds();
            tools::readBackResult(tool->key, outcome);
            const double checked = processorSeconds();
            jobs.push_back(made - start);
            readBacks.push_back(checked - made);
            // Only the last run's size is printed. It is zero when the tool kept the original, and
            // the report then says there was nothing to read back.
            resultSize = outcome.keptOriginal ? 0 : outcome.resultSize;
            // Deleting each result keeps the runs from piling files up in the shared temporary
            // folder.
            if (!outcome.keptOriginal && !outcome.resultFile.empty())
                std::filesystem::remove(outcome.resultFile);
        }
        const double job = median(jobs);
        const double readBack = median(readBacks);
        // The share is read-back over job: a 2.0 s job with 0.3 s of read-back prints 15.0 %.
        std::printf("%-6s %-28s job %7.3f s cpu  read-back %6.3f s cpu = %5.1f %% of the job  (result %.1f MB%s)\n", argv[1],
                    std::filesystem::path(argv[2]).filename().c_str(), job, readBack, 100 * readBack / job,
                    static_cast<double>(resultSize) / 1e6, resultSize == 0 ? ", the input kept: nothing to read back" : "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
