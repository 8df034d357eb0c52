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

} // namespace compactra
