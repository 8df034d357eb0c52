#include "tools/SheetTable.h"

#include <algorithm>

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

float estimatedWidth(std::string_view utf8)
{
    // Relative advances of a proportional sans face, by character class.
    static constexpr std::string_view kNarrow = " !'()*,-./:;I[]`fijlrt{|}";
    static constexpr std::string_view kWide = "%@MWmw";
    float width = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            if ((byte & 0xC0) != 0x80) // a lead byte: one character
                width += 1.0F;
        } else if (kNarrow.find(c) != std::string_view::npos) {
            width += 0.3F;
        } else if (kWide.find(c) != std::string_view::npos) {
            width += 0.95F;
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            width += 0.68F;
        } else {
            width += 0.56F;
        }
    }
    return width;
}

} // namespace compactra
