#pragma once

#include "common/MemoryBudget.h"
#include "xlsx/CellText.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {
class ProgressSink;
}

// An XLSX workbook read for its cells' texts. The package is read through our ZIP
// engine; the small parts (relationships, the workbook, styles) through pugixml and
// the large ones (shared strings, worksheets) as streams through expat. Document type
// declarations are refused and no entity outside the five predefined ones is expanded.
namespace compactra::xlsx {

// The description of every file that is not an XLSX package.
inline constexpr std::string_view kNotAWorkbook = "Excel format unsupported. Only .xlsx files are supported";
// A workbook saved with a password is an encrypted compound file, not a package.
inline constexpr std::string_view kPasswordProtected = "The workbook is protected by a password; remove the password and save it again";

struct SheetEntry {
    std::string name;
    std::string part; // the worksheet's part name in the package; empty when it has none
    bool hidden = false;
};

// One cell entry of a row: its zero-based column and its value's text form; a cell
// without a value has `hasValue` false and an empty text. A shared text is given by
// its index too, so that a reader of many cells that share one long text can do its
// work once per text rather than once per cell.
struct CellEntry {
    std::uint32_t column = 0;
    bool hasValue = false;
    std::string_view text;
    std::optional<std::uint32_t> sharedIndex;
};

// One row element of a sheet: its one-based number and its cell entries by column.
// The views are valid during the call only.
using RowVisitor = std::function<void(std::uint32_t rowNumber, std::span<const CellEntry> cells)>;

class Workbook {
public:
    // Opens the package and reads its sheet list, date system, number formats and
    // shared texts (those as a stream that `progress` can stop). Throws Error:
    // kPasswordProtected for an encrypted workbook, kNotAWorkbook for another file
    // that is no ZIP archive or holds no workbook, another description for a damaged
    // one. The parts read, the shared texts and the rows being read count against
    // `memory`, if given; BudgetExceeded is thrown before they would pass it.
    static Workbook open(const std::filesystem::path& path, ProgressSink& progress,
                         std::shared_ptr<MemoryBudget> memory = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // In workbook order (the order of the tabs), hidden sheets included.
    const std::vector<SheetEntry>& sheets() const { return m_sheets; }
    DateSystem dateSystem() const { return m_dateSystem; }

    // Streams sheet `index` row by row in document order, reporting the bytes parsed
    // to `progress` and stopping when it is cancelled.
    void readSheet(std::size_t index, const RowVisitor& visit, ProgressSink& progress) const;

private:
    struct Package;
    explicit Workbook(std::unique_ptr<Package> package);

    std::shared_ptr<MemoryBudget> m_memory;
    std::unique_ptr<Package> m_package;
    std::vector<SheetEntry> m_sheets;
    DateSystem m_dateSystem = DateSystem::From1900;
    std::vector<bool> m_dateStyles; // by cell style index
    std::string m_sharedText;
    std::vector<std::uint64_t> m_sharedEnds; // end of each shared text in m_sharedText
    MemoryBudget::Hold m_sharedMemory;        // the two above
};

} // namespace compactra::xlsx
