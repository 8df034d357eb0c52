#pragma once

#include <memory>

namespace compactra {

struct CellFaces;

// The advances of the spreadsheet preview's faces (regular cells, the bold first row)
// as the window draws them: from the font that the preview's family resolves to,
// measured once for the process on its first use, which must be on the interface thread.
std::shared_ptr<const CellFaces> sheetCellFaces();

} // namespace compactra
