// How soon the Folder job returns once it is asked to stop, as Back or closing the
// window asks it. Usage: folder_stop FOLDER TEMPORARY_FOLDER DELAY_MS...
// For each delay, packs FOLDER, asks to stop after that many milliseconds and
// prints the time until the job has returned and removed its archive.

#include "common/Error.h"
#include "common/ProgressSink.h"
#include "tools/FolderTool.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class StopSwitch : public compactra::ProgressSink {
public:
    void report(std::int64_t, std::int64_t) override {}
    bool cancelled() const override { return stop.load(); }
    std::atomic<bool> stop = false;
};

} // namespace

int main(int argc, char* argv[])
{
    using Clock = std::chrono::steady_clock;
    if (argc < 4) {
        std::fprintf(stderr, "usage: folder_stop FOLDER TEMPORARY_FOLDER DELAY_MS...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        StopSwitch sink;
        Clock::time_point asked;
        std::thread stopper([&, delay = std::atoi(argv[i])] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            asked = Clock::now();
            sink.stop = true;
        });
        const Clock::time_point start = Clock::now();
        bool stopped = false;
        try {
            compactra::foldertool::compressFolder(argv[1], {.temporaryFolder = argv[2], .nowMilliseconds = i, .progress = &sink});
        } catch (const compactra::Error& error) {
            stopped = error.kind() == compactra::ErrorKind::Cancelled;
        }
        const Clock::time_point returned = Clock::now();
        stopper.join();
        if (stopped)
            std::printf("stop after %5s ms: returned %.3f s later\n", argv[i], std::chrono::duration<double>(returned - asked).count());
        else
            std::printf("stop after %5s ms: finished first, in %.3f s\n", argv[i], std::chrono::duration<double>(returned - start).count());
    }
    return 0;
}
