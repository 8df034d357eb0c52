/*
 * Turns the command-line inputs into a stream of inputs, walking folders lazily, and works out job
 * counts, thread counts and the progress line. InputWalk::next first gives a pending walk failure,
 * then the next file of the current walk, then the next argument; nextInFolder moves the iterator
 * one entry at a time and uses leadsInside to take only links that resolve under the walked
 * folder.
 */
#include "Batch.h"

#include "common/SizeText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace compactra::cli {

namespace fs = std::filesystem;

InputWalk::InputWalk(const tools::ToolDescriptor& tool, const std::vector<std::string>& arguments, bool recursive)
    : m_tool(tool)
    , m_arguments(arguments)
    , m_recursive(recursive)
{
}

std::optional<BatchInput> InputWalk::next()
{
    for (;;) {
        // A failure that nextInFolder recorded after returning its last found file is given on
        // this call, before anything else.
        if (m_failure)
            return std::exchange(m_failure, std::nullopt);
        if (m_walk) {
            if (std::optional<BatchInput> input = nextInFolder())
                return input;
            if (m_failure)
                continue;
            m_walk.reset();
        }
        if (m_next == m_arguments.size())
            return std::nullopt;
        const fs::path argument = m_arguments[m_next++];
        std::error_code error;
        // Without -r, for a tool that picks folders, or when the argument is not a folder or
        // cannot be checked, the argument itself is the input.
        if (!m_recursive || m_tool.picksFolder || !fs::is_directory(argument, error))
            return BatchInput{.path = argument};
        m_root = argument;
        m_canonicalRoot = fs::weakly_canonical(argument, error);
        m_rootName = tools::ownName(argument);
        m_walk.emplace(argument, fs::directory_options::skip_permission_denied, error);
        if (error) {
            m_walk.reset();
            return BatchInput{.path = argument, .failure = "Cannot read the folder " + argument.string() + ": " + error.message()};
        }
    }
}

bool InputWalk::leadsInside(const fs::path& link) const
{
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    if (error)
        return false;
    const auto [rootEnd, targetEnd] = std::mismatch(m_canonicalRoot.begin(), m_canonicalRoot.end(), target.begin(), target.end());
    // The root must be a strict prefix of the target: with root /a/b, /a/b/c.jpg is taken, while
    // /a/b itself and /a/bc/x are refused.
    return rootEnd == m_canonicalRoot.end() && targetEnd != target.end();
}

std::optional<BatchInput> InputWalk::nextInFolder()
{
    fs::recursive_directory_iterator& walk = *m_walk;
    std::error_code error;
    while (walk != fs::recursive_directory_iterator()) {
        const fs::path path = walk->path();
        std::optional<BatchInput> found;
        const fs::file_type type = walk->symlink_status(error).type();
        if (type == fs::file_type::directory) {
            // Walked into next.
        } else if ((type == fs::file_type::regular
                    || (type == fs::file_type::symlink && fs::is_regular_file(path, error) && leadsInside(path)))
                   && m_tool.takes(path)) {
            const fs::path inside = path.parent_path().lexically_relative(m_root);
            // A file directly in the root has `inside` "." and goes under m_rootName alone; a file
            // in sub/deeper goes under m_rootName/sub/deeper.
            found = BatchInput{.path = path, .subfolder = inside == "." ? m_rootName : m_rootName / inside};
        } else {
            ++m_skipped;
        }
        // The iterator moves on before the found file is returned, so an error in moving is known
        // now and kept in m_failure for the next call.
        walk.increment(error);
        if (error) {
            m_failure = BatchInput{.path = path, .failure = "Cannot walk on after " + path.string() + ": " + error.message()};
            m_walk.reset();
            return found;
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

unsigned jobsToRun(unsigned asked, unsigned cores, std::optional<std::size_t> inputs)
{
    const unsigned wanted = asked ? asked : std::max(1u, cores);
    if (!inputs)
        return wanted;
    // Example: asked 0 on 8 cores with 3 inputs gives 3 jobs; with 0 inputs it still gives 1.
    return static_cast<unsigned>(std::clamp<std::size_t>(*inputs, 1, wanted));
}

unsigned threadsPerJob(unsigned jobs, unsigned cores)
{
    return std::max(1u, cores / std::max(1u, jobs));
}

namespace {

std::string duration(double seconds)
{
    // Rounds up, so 0.2 s shows as 1 s; 3725 s shows as 1 h 2 min.
    const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
    if (whole < 60)
        return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

} // namespace

std::string progressLine(std::size_t done, std::size_t total, std::int64_t bytesIn, std::int64_t bytesOut, double seconds)
{
    std::string line = std::to_string(done) + "/" + std::to_string(total) + " files, " + formatBytes(bytesIn) + " in, "
        + formatBytes(bytesOut) + " out";
    if (seconds <= 0 || done == 0)
        return line;
    line += ", " + formatBytes(static_cast<std::int64_t>(static_cast<double>(bytesIn) / seconds)) + "/s";
    if (done < total)
        line += ", " + duration(seconds * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
    return line;
}

} // namespace compactra::cli
