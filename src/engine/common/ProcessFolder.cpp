/*
 * Makes a per-process temporary folder with mkdtemp and removes it with its contents on
 * destruction. Before making one, it sweeps the parent for folders of the same prefix that
 * leftByEndedProcess judges abandoned. That judgement parses the process id out of the name,
 * checks the item's type and owner with lstat, and probes the id with signal 0 to see whether the
 * process is gone.
 */
#include "common/ProcessFolder.h"

#include "common/Error.h"
#include "common/Files.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

// Removes "<prefix>-<pid>-…" folders of ours whose process has ended.
void sweepStale(const fs::path& parent, std::string_view prefix)
{
    std::error_code error;
    // Errors are collected and dropped: an unreadable parent sweeps nothing, and a folder that
    // cannot be removed stays.
    for (const auto& item : fs::directory_iterator(parent, error))
        if (leftByEndedProcess(item.path(), prefix, S_IFDIR))
            fs::remove_all(item.path(), error);
}

} // namespace

bool leftByEndedProcess(const fs::path& path, std::string_view prefix, unsigned type)
{
    const std::string name = path.filename().string();
    // With prefix "cx", "cx-" and "cxa-1-" are rejected here; the name needs at least one
    // character after "cx-".
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
        return false;
    const char* digits = name.data() + prefix.size() + 1;
    long pid = 0;
    const auto [end, status] = std::from_chars(digits, name.data() + name.size(), pid);
    // "cx-123-abc" gives pid 123. "cx-12a" fails because the digits are not followed by '-', and a
    // name ending right after its digits fails because the string's terminator is not '-'. Ids of
    // 0 or below are refused because kill treats them as process groups.
    if (status != std::errc() || end == digits || *end != '-' || pid <= 0)
        return false;
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is judged as itself and never matches
    // S_IFDIR; only this user's items qualify.
    if (::lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type || info.st_uid != ::getuid())
        return false;
    // Still running, or not ours to judge.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

ProcessFolder ProcessFolder::make(const fs::path& parent, std::string_view prefix)
{
    // This process is running, so its own folders survive the sweep.
    sweepStale(parent, prefix);
    // The id in the name is what lets a later process judge the folder; mkdtemp replaces the X's
    // in place, so `pattern` then holds the real name.
    std::string pattern = (parent / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder 0700 under a name no one else holds.
    if (!::mkdtemp(pattern.data()))
        throwFileError("Cannot create a temporary folder in", parent, errno);
    return ProcessFolder(pattern);
}

ProcessFolder::ProcessFolder(fs::path path)
    : m_path(std::move(path))
{
}

// The moved-from path is left empty, so its destructor removes nothing.
ProcessFolder::ProcessFolder(ProcessFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

ProcessFolder::~ProcessFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

} // namespace compactra
