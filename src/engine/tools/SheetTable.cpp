#include "tools/SheetTable.h"

#include <algorithm>
#include <array>

namespace compactra {

std::string columnLabel(std::size_t index)
{
    std::string label;
    // n counts from 0, so each step is n div 26 minus one: bijective base 26.
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        label.push_back(static_cast<char>('A' + (n - 1) % 26));
    std::reverse(label.begin(), label.end());
    return label;
}

namespace {

// Relative advances of a proportional sans face, by byte: ASCII by character class,
// a UTF-8 lead byte as a full em for its character, continuation bytes nothing.
constexpr std::array<float, 256> advances()
{
    constexpr std::string_view kNarrow = " !'()*,-./:;I[]`fijlrt{|}";
    constexpr std::string_view kWide = "%@MWmw";
    std::array<float, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (byte >= 0x80)
            table[byte] = (byte & 0xC0) != 0x80 ? 1.0F : 0.0F;
        else if (kNarrow.find(c) != std::string_view::npos)
            table[byte] = 0.3F;
        else if (kWide.find(c) != std::string_view::npos)
            table[byte] = 0.95F;
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            table[byte] = 0.68F;
        else
            table[byte] = 0.56F;
    }
    return table;
}

constexpr std::array<float, 256> kAdvances = advances();

} // namespace

float estimatedWidth(std::string_view utf8)
{
    float width = 0;
    for (const char c : utf8)
        width += kAdvances[static_cast<unsigned char>(c)];
    return width;
}

} // namespace compactra
