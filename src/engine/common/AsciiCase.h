#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace compactra {

// `text` with the ASCII letters A-Z lower-cased and every other byte kept, so that
// a UTF-8 name keeps its bytes whatever the process's locale.
std::string asciiLower(std::string_view text);

// The file name's last dot and what follows it, lower-cased: ".jpg" for
// "Photo.JPG", ".png" for a file named ".png", empty without a dot. Dots in the
// folders above do not count.
std::string lowerExtension(const std::filesystem::path& file);

} // namespace compactra
