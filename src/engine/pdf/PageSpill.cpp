/*
 * Keeps rendered pages in one scratch file. put appends each JPEG at the current end and records
 * its offset and length, together with the page's layout, in a slot indexed by page. layouts and
 * picture read the slots back in page order, skipping pages that were never put. That ordered list
 * is built on the first read and dropped by every put.
 */
#include "pdf/PageSpill.h"

#include "common/Error.h"

#include <cerrno>
#include <unistd.h>

namespace compactra::pdf {

namespace fs = std::filesystem;

PageSpill::PageSpill(const fs::path& folder)
    : m_file(folder / "pages.spill")
{
}

void PageSpill::put(int page, RasterPage raster)
{
    const auto index = static_cast<std::size_t>(page);
    // Pages may arrive in any order, and the slots between them stay empty.
    if (index >= m_slots.size())
        m_slots.resize(index + 1);
    // Moved out, so that the picture's memory goes with it here and now.
    const std::vector<std::byte> jpeg = std::move(raster.jpeg);
    m_file.write(jpeg);
    // A page put twice gets a slot pointing at the later bytes, and its earlier bytes stay in the
    // file.
    m_slots[index] = Slot{.layout = std::move(raster), .offset = m_end, .length = jpeg.size()};
    m_end += static_cast<std::int64_t>(jpeg.size());
    // A resize can move the slots, so the pointers are rebuilt on the next read.
    m_ordered.clear();
}

const std::vector<const PageSpill::Slot*>& PageSpill::ordered() const
{
    if (m_ordered.empty()) {
        for (const std::optional<Slot>& slot : m_slots) {
            if (slot)
                m_ordered.push_back(&*slot);
        }
    }
    return m_ordered;
}

std::vector<RasterPage> PageSpill::layouts() const
{
    std::vector<RasterPage> layouts;
    for (const Slot* slot : ordered())
        layouts.push_back(slot->layout);
    return layouts;
}

std::string PageSpill::picture(std::size_t index) const
{
    const Slot& slot = *ordered().at(index);
    std::string bytes(slot.length, '\0');
    std::size_t done = 0;
    // pread may read fewer bytes than asked, so the loop retries on EINTR and treats 0 as the file
    // ending early.
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_file.descriptor(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(slot.offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw Error(ErrorKind::Io, "a rendered page could not be read back from the scratch file");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

} // namespace compactra::pdf
