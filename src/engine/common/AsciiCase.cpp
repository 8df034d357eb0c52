/*
 * Lower-cases ASCII bytes one by one, and takes a file name's extension using that lower-casing.
 */
#include "common/AsciiCase.h"

namespace compactra {

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string lowerExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    // Searches the file name alone from the end, so "a.tar.gz" gives ".gz".
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : asciiLower(std::string_view(name).substr(dot));
}

} // namespace compactra
