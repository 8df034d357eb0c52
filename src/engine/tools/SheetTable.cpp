#include "tools/SheetTable.h"

#include <algorithm>

namespace compactra {

TextAdvances::TextAdvances(std::vector<float> plane, float beyondPlane)
    : m_plane(std::move(plane))
    , m_beyondPlane(beyondPlane)
{
    m_plane.resize(kPlaneSize, beyondPlane);
    // A character of n bytes draws at most n times this wide: ASCII has one byte,
    // U+0080 to U+07FF two, the rest of the plane three, the characters beyond it four.
    const auto widest = [&](std::size_t from, std::size_t to) {
        return *std::max_element(m_plane.begin() + static_cast<std::ptrdiff_t>(from), m_plane.begin() + static_cast<std::ptrdiff_t>(to));
    };
    m_widestPerByte = std::max({widest(0, 0x80), widest(0x80, 0x800) / 2, widest(0x800, kPlaneSize) / 3, m_beyondPlane / 4});
}

float TextAdvances::width(std::string_view utf8) const
{
    float width = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned lead = *p;
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A text from a workbook is not checked as UTF-8: a cut sequence ends it.
        if (static_cast<std::size_t>(end - p) < length)
            break;
        if (lead < 0x80) {
            width += m_plane[lead];
            ++p;
        } else if (lead < 0xE0) {
            width += m_plane[((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
            p += 2;
        } else if (lead < 0xF0) {
            width += m_plane[((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu)];
            p += 3;
        } else {
            width += m_beyondPlane;
            p += 4;
        }
    }
    return width;
}

ColumnWidths::ColumnWidths(std::shared_ptr<const CellFaces> faces)
    : m_faces(std::move(faces))
{
}

void ColumnWidths::offer(std::size_t row, std::size_t column, std::string_view text)
{
    if (!m_faces || text.empty())
        return;
    if (column >= m_widest.size())
        m_widest.resize(column + 1);
    Widest& widest = m_widest[column];
    if (row == 0) {
        widest.heading = std::max(widest.heading, m_faces->heading.width(text));
        return;
    }
    // Most cells of a column are too short to be its widest: those are not measured.
    if (static_cast<float>(text.size()) * m_faces->body.widestPerByte() <= widest.body)
        return;
    widest.body = std::max(widest.body, m_faces->body.width(text));
}

void ColumnWidths::merge(const ColumnWidths& other)
{
    if (other.m_widest.size() > m_widest.size())
        m_widest.resize(other.m_widest.size());
    for (std::size_t column = 0; column < other.m_widest.size(); ++column) {
        m_widest[column].heading = std::max(m_widest[column].heading, other.m_widest[column].heading);
        m_widest[column].body = std::max(m_widest[column].body, other.m_widest[column].body);
    }
}

} // namespace compactra
