#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {

// A table of texts as the spreadsheet tools read it: every row holds exactly
// `columnCount()` cells, shorter rows padded with empty cells at the end.
class SheetTable {
public:
    virtual ~SheetTable() = default;
    virtual std::size_t rowCount() const = 0;
    // False while the rest of the file is still being read into the table, which
    // grows meanwhile.
    virtual bool complete() const { return true; }
    virtual std::size_t columnCount() const = 0;
    // The cell's text; empty for padding. `row` and `column` must be in range. The
    // view may last only until the next call.
    virtual std::string_view cell(std::size_t row, std::size_t column) const = 0;
    // The few cells of the column that may draw widest, for sizing the preview: the
    // view measures these with its own font instead of every cell.
    virtual std::vector<std::string> widthCandidates(std::size_t column) const = 0;
};

// A font-free guess of a text's drawn width in ems: narrow letters like "i" count
// less than wide ones like "W", and every character beyond ASCII as a full em.
float estimatedWidth(std::string_view utf8);

// The cells of one column with the largest estimated widths, as the reader meets
// them. `Ref` is how the table finds a cell's text again.
template<typename Ref>
class WidthCandidateSet {
public:
    // Enough that a cell the guess underrates is still measured.
    static constexpr std::size_t kKept = 8;

    void offer(const Ref& ref, std::string_view text)
    {
        // No character draws wider than an em, so a text of no more bytes than the
        // narrowest kept width cannot replace it and is not measured at all.
        if (text.empty() || (m_count == kKept && static_cast<float>(text.size()) <= m_kept[m_narrowest].first))
            return;
        offer(ref, estimatedWidth(text));
    }

    // The same with the text's estimated width already known.
    void offer(const Ref& ref, float width)
    {
        if (m_count < kKept)
            m_kept[m_count++] = {width, ref};
        else if (width > m_kept[m_narrowest].first)
            m_kept[m_narrowest] = {width, ref};
        else
            return;
        if (m_count == kKept)
            m_narrowest = static_cast<std::size_t>(std::min_element(m_kept.begin(), m_kept.end(), [](const auto& a, const auto& b) {
                              return a.first < b.first;
                          }) - m_kept.begin());
    }

    // Offers the cells that `other` kept, as if they had been offered here after
    // what was: the set kept is the same as if they had all come here one by one.
    void merge(const WidthCandidateSet& other)
    {
        for (std::size_t i = 0; i < other.m_count; ++i)
            offer(other.m_kept[i].second, other.m_kept[i].first);
    }

    template<typename Text>
    std::vector<std::string> texts(Text&& textOf) const
    {
        std::vector<std::string> texts;
        texts.reserve(m_count);
        for (std::size_t i = 0; i < m_count; ++i)
            texts.emplace_back(textOf(m_kept[i].second));
        return texts;
    }

private:
    std::array<std::pair<float, Ref>, kKept> m_kept{};
    std::size_t m_count = 0;
    std::size_t m_narrowest = 0; // where the narrowest kept width is, once all are taken
};

// "A" for 0, "Z" for 25, "AA" for 26, "AAA" for 702: spreadsheet column letters.
std::string columnLabel(std::size_t index);

} // namespace compactra
