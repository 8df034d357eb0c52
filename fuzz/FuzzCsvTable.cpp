// Outside CSV through the CSV tool: reading the table, every cell, and compaction.

#include "common/Error.h"
#include "tools/CsvTool.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<const compactra::csv::CsvTable> table;
    try {
        // Pieces larger than any input, but not the program's 1 MiB, whose buffer would
        // cost more than the input's whole run.
        table = compactra::csv::CsvTable::fromText(std::string_view(reinterpret_cast<const char*>(data), size), {.pieceSize = 1 << 16});
    } catch (const compactra::Error&) {
        return 0;
    }
    // The same text read in tiny pieces, with a mark at every row or few, is the same table.
    const auto pieces = compactra::csv::CsvTable::fromText(std::string_view(reinterpret_cast<const char*>(data), size),
                                                           {.pieceSize = 1 + size % 7, .rowsPerMark = 1 + size % 3});
    if (pieces->rowCount() != table->rowCount() || pieces->columnCount() != table->columnCount())
        __builtin_trap();
    for (std::size_t row = 0; row < table->rowCount(); ++row)
        for (std::size_t column = 0; column < table->columnCount(); ++column)
            if (std::string(table->cell(row, column)) != pieces->cell(row, column))
                __builtin_trap();
    // Every written row holds exactly last column in use + 1 cells. The output may
    // be longer than the input: short rows are padded up to that column.
    const std::string out = compactra::csv::compact(*table);
    if (compactra::csv::compact(*pieces) != out)
        __builtin_trap();
    std::size_t commas = 0;
    for (const char c : out) {
        if (c == ',') {
            ++commas;
        } else if (c == '\n') {
            if (commas != table->lastColumnInUse())
                __builtin_trap();
            commas = 0;
        }
    }
    if (!out.empty() && commas != table->lastColumnInUse())
        __builtin_trap();
    return 0;
}
