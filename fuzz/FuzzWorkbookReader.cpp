// Outside workbooks through the workbook reader and the Excel tool's table, and the
// table through the text-only writer when it is small.

#include "common/Error.h"
#include "common/ProgressSink.h"
#include "tools/ExcelTool.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader works on files; tmpfs keeps this cheap.
    static const std::string path = "/dev/shm/compactra-fuzz-xlsx-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        // Every character half an em: the widths are measured over untrusted text.
        static const auto faces = std::make_shared<const compactra::CellFaces>(compactra::CellFaces{
            .heading = {std::vector<float>(compactra::TextAdvances::kPlaneSize, 0.5F), 1.0F},
            .body = {std::vector<float>(compactra::TextAdvances::kPlaneSize, 0.5F), 1.0F}});
        const auto table = compactra::excel::WorkbookTable::read(path, compactra::ProgressSink::none(), compactra::MemoryBudget::kPerInput, faces);
        for (std::size_t row = 0; row < table->rowCount(); ++row)
            for (std::size_t column = 0; column < table->columnCount() && column < 64; ++column)
                table->cell(row, column);
        for (std::size_t column = 0; column < table->columnCount() && column < 64; ++column)
            table->widest(column);
        if (table->rowCount() * table->columnCount() < 100'000)
            compactra::excel::compressTable(*table, static_cast<std::int64_t>(size), {});
    } catch (const compactra::Error&) {
    }
    return 0;
}
