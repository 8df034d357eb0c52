#pragma once

#include "common/AtomicFile.h"
#include "pdf/PageRaster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace compactra::pdf {

// The pictures of a document's pages kept in a scratch file as they are rendered,
// in whatever order they come, so that a document of any length costs the memory
// of its page sizes rather than of its pictures. The file has no name where the
// file system allows and is dropped with the spill.
class PageSpill {
public:
    // The scratch file goes into `folder`; throws Error(Io) when it cannot be made.
    explicit PageSpill(const std::filesystem::path& folder);

    // Keeps page `page` (from 0): its picture goes to the file, the rest stays here.
    // Throws Error(Io) when the file cannot take it.
    void put(int page, RasterPage raster);

    // The pages put, in page order, each without its picture.
    std::vector<RasterPage> layouts() const;
    // The picture of the `index`th page of layouts(); throws Error(Io) when it cannot
    // be read back.
    std::string picture(std::size_t index) const;

private:
    struct Slot {
        RasterPage layout; // with no picture
        std::int64_t offset = 0;
        std::size_t length = 0;
    };
    const std::vector<const Slot*>& ordered() const;

    AtomicFile m_file;
    std::int64_t m_end = 0;
    std::vector<std::optional<Slot>> m_slots; // by page
    mutable std::vector<const Slot*> m_ordered; // built once the pages are read back
};

} // namespace compactra::pdf
