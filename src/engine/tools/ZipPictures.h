#pragma once

#include "common/MemoryBudget.h"
#include "tools/PictureShrink.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace compactra {
class ProgressSink;
}

// The ZIP tool's picture pass over the files of an extracted archive.
namespace compactra::ziptool {

// 70 % of the width, never below 1, no upper limit.
int pictureTargetWidth(int width);

struct PicturePass {
    unsigned threads = 0;               // 0: one per core; the files written do not depend on it
    const ProgressSink* stop = nullptr; // asked before each file
    std::uint64_t memory = MemoryBudget::kPerInput; // what the pictures worked on at once may hold
    std::function<void(std::size_t done)> progress = {};
};

// Whether the pass touches `file`: ".png", ".jpg", ".jpeg" or ".gif" by its
// lower-case extension.
bool isPictureFile(const std::filesystem::path& file);

// How the pass encodes a picture file, by its lower-case extension: JPEG for ".jpg"
// and ".jpeg", PNG for the others.
tools::PictureFormat pictureFormat(const std::filesystem::path& file);

// Every picture among `files` shrunk to 70 % of its width (JPEG quality 60 for
// ".jpg" and ".jpeg", PNG for ".png" and ".gif") and written over its file when
// that is smaller. A file that cannot be read, decoded, encoded or written stays as
// it is: per-file failures are silent. The pictures worked on at once share one
// memory budget; BudgetExceeded, when they pass it, fails the pass.
void optimizeExtractedFiles(const std::vector<std::filesystem::path>& files, const PicturePass& pass = {});

} // namespace compactra::ziptool
