#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {

// How wide texts draw in one face, in ems: the advance of every character of the
// Basic Multilingual Plane, and one advance for every character beyond it. The
// program fills it from the font it draws with; the engine knows no fonts.
class TextAdvances {
public:
    static constexpr std::size_t kPlaneSize = 0x10000;

    // `plane` holds kPlaneSize advances, by code point.
    TextAdvances(std::vector<float> plane, float beyondPlane);

    // The advances of valid UTF-8 `text` added up: its width without kerning.
    float width(std::string_view utf8) const;
    // No text draws wider than its byte count times this, whatever its characters.
    float widestPerByte() const { return m_widestPerByte; }

private:
    std::vector<float> m_plane;
    float m_beyondPlane;
    float m_widestPerByte = 0;
};

// The faces of the preview's cells: the file's first row is drawn in the heading's.
struct CellFaces {
    TextAdvances heading;
    TextAdvances body;
};

// The drawn width of each column's widest cell, in ems of each face, kept up as
// cells are read; measures nothing without faces (the CLI shows no preview).
class ColumnWidths {
public:
    struct Widest {
        float heading = 0; // the cell of the first row
        float body = 0;    // the widest of the other rows
        bool operator==(const Widest&) const = default;
    };

    explicit ColumnWidths(std::shared_ptr<const CellFaces> faces = nullptr);

    // The cell of `row` (0 is the first row) in `column`.
    void offer(std::size_t row, std::size_t column, std::string_view text);
    // The widest of both, column by column.
    void merge(const ColumnWidths& other);
    Widest widest(std::size_t column) const { return column < m_widest.size() ? m_widest[column] : Widest{}; }

private:
    std::shared_ptr<const CellFaces> m_faces;
    std::vector<Widest> m_widest;
};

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
    // view may last only until the next call. May read the source: not for the
    // interface thread.
    virtual std::string_view cell(std::size_t row, std::size_t column) const = 0;
    // The cell's text when its row is in memory, nothing when it must be read from the
    // source first (`bringRow`). Never reads; safe beside `bringRow` on another thread.
    virtual std::optional<std::string> cellAtHand(std::size_t row, std::size_t column) const
    {
        return std::string(cell(row, column));
    }
    // Reads the rows around `row` into memory for `cellAtHand`; for a worker thread.
    virtual void bringRow(std::size_t /*row*/) const { }
    // The column's widest cells as read so far, in the faces the table was given.
    virtual ColumnWidths::Widest widest(std::size_t column) const = 0;
};

} // namespace compactra
