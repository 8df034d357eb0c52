#pragma once

// A size target for the tools that pack pictures into a ZIP archive (Word,
// PowerPoint, ZIP): the pictures' JPEG quality and longer side searched down the
// quality ladder, everything else packed as the tool's own job packs it.

#include "common/MemoryBudget.h"
#include "tools/PictureShrink.h"
#include "tools/Tool.h"
#include "zip/ZipArchive.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace compactra::tools {

struct ArchiveToFit {
    // The archive as the tool packs it, its pictures with their own bytes, in order.
    std::vector<zip::ZipEntry> entries;
    // The entries the levers work on, with the format each one's name calls for.
    struct Picture {
        std::size_t entry;
        PictureFormat format;
    };
    std::vector<Picture> pictures;
    zip::DosDateTime now; // the time of a picture entry written again
    // The input's: the pictures being worked on count against it, and so do those
    // kept decoded between attempts, which take at most half of it.
    MemoryBudget* memory = nullptr;
};

// Writes to `output` the best-looking archive that fits under `target`. At each step
// that searchTarget() tries, every picture is brought down to the step's longer side
// and encoded (JPEG at the step's quality; PNG, by its name, with the side alone),
// and takes the new bytes when they are fewer than its own, else its own, as a new
// entry either way (the tools' own rule); a picture that does not decode stays as it
// is. Each picture is decoded once, no larger than the ladder's first step, and kept
// decoded between attempts while the kept ones fit their share of the memory; any
// other is decoded again at each attempt, to the same pixels. Each attempt's archive
// is written whole in the temporary folder and measured; entries of the program's
// own making that every attempt shares are compressed once, by the first attempt,
// and carried over from its archive after. Progress counts pictures over the
// attempts. Throws Error(LimitExceeded) with unreachableMessage() when no step fits,
// leaving nothing behind.
TargetReport writeArchiveToFit(const ArchiveToFit& archive, const SizeTarget& target, const JobContext& context,
                               const std::filesystem::path& output);

} // namespace compactra::tools
