#pragma once

#include <filesystem>
#include <string_view>

namespace compactra {

// A folder of this process's own for its intermediate files: made 0700 inside
// `parent` under a name no other process shares ("<prefix>-<pid>-XXXXXX"), and
// removed with everything in it when destroyed. Making one first removes the
// folders of the same prefix that processes no longer running left behind (killed
// or crashed), so nothing piles up and no file of another live process is touched.
class ProcessFolder {
public:
    // Throws Error(Io) naming the folder when it cannot be made.
    static ProcessFolder make(const std::filesystem::path& parent, std::string_view prefix);

    ProcessFolder(ProcessFolder&& other) noexcept;
    ProcessFolder& operator=(ProcessFolder&&) = delete;
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;
    ~ProcessFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ProcessFolder(std::filesystem::path path);

    std::filesystem::path m_path;
};

// Whether `path`, named "<prefix>-<pid>-…", is an item of `type` (S_IFDIR, S_IFREG)
// of this user's that a process no longer running left behind: safe to remove.
bool leftByEndedProcess(const std::filesystem::path& path, std::string_view prefix, unsigned type);

} // namespace compactra
