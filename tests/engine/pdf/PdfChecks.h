#pragma once

// Running the independent PDF readers (qpdf, poppler's pdfinfo and pdfimages) on
// what we write.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace compactra::testing {

inline bool havePdfTools()
{
    return std::system("command -v qpdf >/dev/null && command -v pdfinfo >/dev/null && command -v pdfimages >/dev/null") == 0;
}

// The command's standard output; its exit status in `status`.
inline std::string outputOf(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> chunk;
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), got);
    const int result = pclose(pipe);
    if (status)
        *status = WEXITSTATUS(result);
    return out;
}

inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace compactra::testing
