#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace compactra::testing {

// The bytes of a text, for tests that build files and archives.
inline std::vector<std::byte> bytesOf(std::string_view text)
{
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

} // namespace compactra::testing
