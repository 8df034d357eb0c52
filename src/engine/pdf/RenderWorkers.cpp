/*
 * Renders a PDF's pages in a pool of child processes and reads back one record per page.
 * renderInWorkers spawns every worker at once; each opens the document itself and answers with an
 * open record giving the page count. After that, pages are handed out in order to whichever worker
 * is idle. A single loop checks for cancelling, time limits and a changed file, polls the sockets,
 * parses complete records out of each worker's buffer and passes pages to onPage in the order they
 * arrive. The worker namespace builds the text records that takeRecord parses: a header line,
 * followed for a page by the JPEG bytes its length announces.
 */
#include "pdf/RenderWorkers.h"

#include "common/Error.h"
#include "common/ParallelFor.h"
#include "common/ProgressSink.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace compactra::pdf {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A JPEG of a page within kMaxPagePixels is far below this; a larger claim is a
// broken worker, not a page.
constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 30;
// A header still without its newline past this many bytes cannot be a record.
constexpr std::size_t kMaxHeaderBytes = 4096;

struct Record {
    // Open, Page and None carry a number, Fail carries text, and only Page carries a raster.
    enum class Kind { Open, Page, None, Fail } kind;
    int number = 0; // the page count of Open, the page of Page and None
    std::optional<RasterPage> raster;
    std::string text; // the description of Fail
};

[[noreturn]] void brokenWorker()
{
    throw Error(ErrorKind::Io, "the PDF renderer answered something it should not");
}

template<typename Number>
Number parseNumber(std::istringstream& fields)
{
    std::string word;
    Number value{};
    if (!(fields >> word) || std::from_chars(word.data(), word.data() + word.size(), value).ec != std::errc{})
        brokenWorker();
    return value;
}

// The record at the front of `buffer`, taken out of it; nothing while it is incomplete.
std::optional<Record> takeRecord(std::string& buffer)
{
    // Every record starts with a header line ending in a newline; until that arrives, nothing is
    // taken out.
    const std::size_t end = buffer.find('\n');
    if (end == std::string::npos) {
        if (buffer.size() > kMaxHeaderBytes)
            brokenWorker();
        return std::nullopt;
    }
    std::istringstream fields(buffer.substr(0, end));
    std::string kind;
    fields >> kind;
    // Starts as Fail, which the fail branch keeps.
    Record record{.kind = Record::Kind::Fail};
    std::size_t consumed = end + 1;
    if (kind == "open") {
        record.kind = Record::Kind::Open;
        record.number = parseNumber<int>(fields);
    } else if (kind == "none") {
        record.kind = Record::Kind::None;
        record.number = parseNumber<int>(fields);
    } else if (kind == "fail") {
        // Skips the five characters of "fail ": for "fail disk full" the text is "disk full", and
        // a bare "fail" gives empty text.
        record.text = buffer.substr(std::min(end, std::size_t{5}), end - std::min(end, std::size_t{5}));
    } else if (kind == "page") {
        record.kind = Record::Kind::Page;
        record.number = parseNumber<int>(fields);
        RasterPage raster;
        raster.source.width = parseNumber<double>(fields);
        raster.source.height = parseNumber<double>(fields);
        raster.components = parseNumber<int>(fields);
        raster.pixelWidth = parseNumber<int>(fields);
        raster.pixelHeight = parseNumber<int>(fields);
        // A page header reads "page P width height components pixelWidth pixelHeight length" and
        // is followed by length bytes of JPEG.
        const auto length = parseNumber<std::size_t>(fields);
        if (length > kMaxRecordBytes)
            brokenWorker();
        // When the JPEG has not all arrived, the buffer is left whole and the header is parsed
        // again on the next call.
        if (buffer.size() - consumed < length)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const std::byte*>(buffer.data() + consumed);
        raster.jpeg.assign(bytes, bytes + length);
        consumed += length;
        record.raster = std::move(raster);
    } else {
        brokenWorker();
    }
    // Only now is the record removed, so an incomplete one is never half taken.
    buffer.erase(0, consumed);
    return record;
}

std::string describeExit(int status)
{
    // Gives the signal's number for a crash, and the exit status otherwise.
    if (WIFSIGNALED(status))
        return "the PDF renderer crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    return "the PDF renderer stopped (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// One worker process, talking through one socket on its standard input and output
// (a socket, so that writing to a worker that died raises no SIGPIPE here). It is
// killed and reaped when destroyed.
class Worker {
public:
    enum class State { Opening, Idle, Busy };

    Worker(const fs::path& program, const fs::path& document, int quality, std::uint64_t memoryLimit)
    {
        int ends[2];
        // Both ends close on exec, so no later worker inherits them; dup2 in the child makes plain
        // copies for standard input and output, which stay open.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw Error(ErrorKind::Io, std::string("the PDF renderer could not be started: ") + std::strerror(errno));
        m_socket = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        const std::string programText = program.string();
        const std::string documentText = document.string();
        const std::string qualityText = std::to_string(quality);
        const std::string memoryText = std::to_string(memoryLimit);
        char* arguments[] = {const_cast<char*>(programText.c_str()), const_cast<char*>(documentText.c_str()),
                             const_cast<char*>(qualityText.c_str()), const_cast<char*>(memoryText.c_str()), nullptr};
        const int failed = posix_spawn(&m_pid, programText.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes the child's end, so the worker exiting ends the stream here instead of
        // leaving it open.
        close(ends[1]);
        if (failed != 0) {
            // The destructor does not run for a constructor that throws, so the socket is closed
            // here, and no process is left to kill.
            m_pid = -1;
            close(m_socket);
            throw Error(ErrorKind::Io, "the PDF renderer " + programText + " could not be started: " + std::strerror(failed));
        }
        // The open limit counts from the spawn.
        m_since = Clock::now();
    }

    ~Worker()
    {
        close(m_socket);
        // A worker already reaped by exitDescription has m_pid -1 and is skipped; any other is
        // killed and waited for, so no zombie is left.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    int socket() const { return m_socket; }
    State state() const { return m_state; }
    int page() const { return m_page; }
    Clock::duration busyFor() const { return Clock::now() - m_since; }

    void opened() { m_state = State::Idle; }
    void finished() { m_state = State::Idle; }

    void render(int page)
    {
        const std::string line = std::to_string(page) + "\n";
        // A worker that died shows as the end of its output, which reports it.
        send(m_socket, line.data(), line.size(), MSG_NOSIGNAL);
        m_state = State::Busy;
        m_page = page;
        // The page limit counts from the moment the page is handed out.
        m_since = Clock::now();
    }

    // Reads what has arrived; false once the worker's output has ended.
    bool readMore()
    {
        char chunk[1 << 16];
        // Called after poll reports the socket. The read gives data, 0 at the end of the stream,
        // or an error; an interruption or EAGAIN counts as still open.
        const ssize_t got = read(m_socket, chunk, sizeof chunk);
        if (got < 0)
            return errno == EINTR || errno == EAGAIN;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
        return got > 0;
    }

    std::optional<Record> nextRecord() { return takeRecord(m_buffer); }

    // Why the worker ended, once its output has: it is reaped here (and killed
    // when it lingers).
    std::string exitDescription()
    {
        int status = 0;
        // Checks every 10 ms. After 100 tries, about a second, the worker is killed and the wait
        // goes on until it is reaped.
        for (int waited = 0; waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 100)
                kill(m_pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Marks the process as reaped, so the destructor neither kills nor waits for it.
        m_pid = -1;
        return describeExit(status);
    }

private:
    pid_t m_pid = -1;
    int m_socket = -1;
    std::string m_buffer;
    State m_state = State::Opening;
    int m_page = -1;
    Clock::time_point m_since;
};

std::string pageName(int page)
{
    // Pages count from 0 here and from 1 for the user.
    return "page " + std::to_string(page + 1);
}

std::string limitText(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    // Whole seconds, truncated, when there is at least one: 1500 ms reads "1 s" and 500 ms reads
    // "500 ms".
    return seconds > 0 ? std::to_string(seconds) + " s" : std::to_string(limit.count()) + " ms";
}

// What identifies the file's content for as long as nobody writes to it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    // Size -1 is what a failed stat leaves, and no existing file has that size.
    off_t size = -1;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // Modification time in nanoseconds, so a rewrite within the same second still shows.
    return {info.st_dev, info.st_ino, info.st_size, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The workers read the file by its name while they render: a file changed meanwhile
// makes pages fail or hang for a reason that is not theirs, so that is said instead.
void requireUnchanged(const fs::path& document, const FileStamp& before)
{
    if (!(stampOf(document) == before))
        throw Error(ErrorKind::Io, "the file changed while its pages were being rendered; pick it again once it is complete");
}

std::string sizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Whole gibibytes read as GiB, anything else as whole MiB: 2 GiB gives "2 GiB" and 1536 MiB
    // gives "1536 MiB".
    if (bytes % (kMiB << 10) == 0)
        return std::to_string(bytes / (kMiB << 10)) + " GiB";
    return std::to_string(bytes / kMiB) + " MiB";
}

} // namespace

fs::path defaultWorkerProgram()
{
    std::error_code error;
    // The running program's own path; when it cannot be read, the folder is empty and the names
    // below are relative.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path folder = error ? fs::path() : self.parent_path();
    // Beside the program in the build tree; installed, in the programs' libexec folder.
    const fs::path beside = folder / "compactra-pdf-worker";
    if (fs::exists(beside, error))
        return beside;
    // The libexec folder is given by a build setting, relative to the program's folder.
    return (folder / COMPACTRA_WORKER_FROM_PROGRAMS / "compactra-pdf-worker").lexically_normal();
}

void renderInWorkers(const fs::path& document, int quality, const RenderWorkerOptions& options,
                     const ProgressSink& progress, const PageArrival& onPage)
{
    const fs::path program = options.program.empty() ? defaultWorkerProgram() : options.program;
    // Without a count, there are as many workers as coresPerJob() gives.
    const unsigned processes = options.processes > 0 ? options.processes : coresPerJob();
    // Taken before the first worker opens the file; every later check compares against this stamp.
    const FileStamp stamp = stampOf(document);
    std::vector<std::unique_ptr<Worker>> workers;
    // All workers start now, and each opens the document on its own. If one fails to start, those
    // already started are killed as the vector unwinds.
    for (unsigned i = 0; i < processes; ++i)
        workers.push_back(std::make_unique<Worker>(program, document, quality, options.memoryLimit));
    // Any failure of a worker is first checked against the file changing under it.
    const auto fail = [&](ErrorKind kind, const std::string& description) {
        requireUnchanged(document, stamp);
        return Error(kind, description);
    };
    Clock::time_point lastLook = Clock::now();

    int pageCount = -1;
    int nextPage = 0;
    std::size_t done = 0;
    std::vector<pollfd> waiting;
    for (;;) {
        // Pages are handed out only once the first open record has given the page count; a worker
        // that has been reset is skipped.
        if (pageCount >= 0) {
            for (auto& worker : workers) {
                if (worker && worker->state() == Worker::State::Idle && nextPage < pageCount)
                    worker->render(nextPage++);
            }
            // The job ends when every page has been answered, after one last check that the file
            // is as it was.
            if (done == static_cast<std::size_t>(pageCount)) {
                requireUnchanged(document, stamp);
                return;
            }
        }
        progress.throwIfCancelled();
        // While the job runs, the file is checked about once a second.
        if (Clock::now() - lastLook > std::chrono::seconds(1)) {
            requireUnchanged(document, stamp);
            lastLook = Clock::now();
        }
        for (auto& worker : workers) {
            // Idle workers have no clock running; an opening worker is held to openLimit and a
            // busy one to pageLimit.
            if (!worker || worker->state() == Worker::State::Idle)
                continue;
            if (worker->state() == Worker::State::Opening && worker->busyFor() > options.openLimit)
                throw fail(ErrorKind::LimitExceeded, "opening the document took longer than " + limitText(options.openLimit));
            if (worker->state() == Worker::State::Busy && worker->busyFor() > options.pageLimit)
                throw fail(ErrorKind::LimitExceeded, pageName(worker->page()) + " took longer than " + limitText(options.pageLimit) + " to render");
        }

        // Entries follow the order of the workers still present, and the reading loop below walks
        // them in that same order through polled.
        waiting.clear();
        for (auto& worker : workers) {
            if (worker)
                waiting.push_back({.fd = worker->socket(), .events = POLLIN});
        }
        // Wakes often enough to hear a cancel and to notice a worker that hangs.
        if (poll(waiting.data(), waiting.size(), 100) < 0 && errno != EINTR)
            throw Error(ErrorKind::Io, std::string("waiting for the PDF renderer failed: ") + std::strerror(errno));
        std::size_t polled = 0;
        for (auto& worker : workers) {
            if (!worker)
                continue;
            const short events = waiting[polled++].revents;
            // Hang-ups and errors also set revents; the read below then reports the end of the
            // stream.
            if (events == 0)
                continue;
            // A worker whose output has ended is reaped first, so its exit status can go into the
            // message.
            if (!worker->readMore()) {
                const std::string why = worker->exitDescription();
                if (worker->state() == Worker::State::Busy)
                    throw fail(ErrorKind::Malformed, pageName(worker->page()) + ": " + why);
                // A worker that ends while still opening, or while pages remain to hand out, fails
                // the job. One that ends idle after the last page was handed out is only dropped.
                if (worker->state() == Worker::State::Opening || nextPage < pageCount)
                    throw fail(ErrorKind::Malformed, why);
                worker.reset(); // idle with nothing left to give it
                continue;
            }
            // One read can hold several records, or part of one; every complete record is taken
            // before the next poll.
            while (std::optional<Record> record = worker->nextRecord()) {
                switch (record->kind) {
                // A fail record from any worker ends the whole job, named by its page when a page
                // was being rendered.
                case Record::Kind::Fail:
                    if (worker->state() == Worker::State::Busy)
                        throw fail(ErrorKind::Malformed, pageName(worker->page()) + ": " + record->text);
                    throw fail(ErrorKind::Malformed, record->text);
                case Record::Kind::Open:
                    // Only a worker still opening may send an open record, and each one after the
                    // first must give the same page count.
                    if (worker->state() != Worker::State::Opening || (pageCount >= 0 && record->number != pageCount)
                        || record->number < 0)
                        brokenWorker();
                    // This error skips fail, so no file check is made for it.
                    if (record->number == 0)
                        throw Error(ErrorKind::Malformed, "the document has no pages");
                    if (pageCount < 0)
                        pageCount = record->number;
                    worker->opened();
                    break;
                case Record::Kind::Page:
                case Record::Kind::None:
                    // A page answer must come from a busy worker and name the page it was given.
                    if (worker->state() != Worker::State::Busy || record->number != worker->page())
                        brokenWorker();
                    worker->finished();
                    ++done;
                    // onPage sees pages in the order they finish, with done counting the answers
                    // so far; a None record passes no raster.
                    onPage(record->number, std::move(record->raster), done, static_cast<std::size_t>(pageCount));
                    break;
                }
            }
        }
    }
}

namespace worker {

std::string openRecord(int pageCount)
{
    return "open " + std::to_string(pageCount) + "\n";
}

std::string pageRecord(int page, const RasterPage& raster)
{
    std::ostringstream header;
    // Seventeen significant digits let the page's width and height in points read back as the same
    // doubles.
    header.precision(17);
    header << "page " << page << ' ' << raster.source.width << ' ' << raster.source.height << ' ' << raster.components << ' '
           << raster.pixelWidth << ' ' << raster.pixelHeight << ' ' << raster.jpeg.size() << '\n';
    std::string record = header.str();
    // The JPEG follows its header as raw bytes; the length in the header is what lets the reader
    // take them, newlines included.
    record.append(reinterpret_cast<const char*>(raster.jpeg.data()), raster.jpeg.size());
    return record;
}

std::string noneRecord(int page)
{
    return "none " + std::to_string(page) + "\n";
}

std::string outOfMemoryRecord(std::uint64_t limit, bool opening)
{
    // With no limit, the message names none. Otherwise it names the limit, as in "more memory than
    // the 2 GiB a page may use".
    if (limit == 0)
        return failRecord("there is not enough memory to render it");
    return failRecord(opening ? "opening the document needs more memory than the " + sizeText(limit) + " allowed"
                              : "it needs more memory than the " + sizeText(limit) + " a page may use");
}

std::string failRecord(std::string_view description)
{
    std::string line(description);
    // A record's header is one line, so newlines in the description become spaces.
    std::replace(line.begin(), line.end(), '\n', ' ');
    return "fail " + line + "\n";
}

} // namespace worker

} // namespace compactra::pdf
