#pragma once

#include <cstdint>
#include <filesystem>

// The page tree of a PDF document (ISO 32000-1, 7.7.3.2), walked once without
// rendering anything.
namespace compactra::pdf {

// Throws Error(Malformed) when the document's page tree loops back on itself or
// reaches one of its branches twice: a renderer that follows such a tree spins
// (a loop whose /Count claims a million pages, a short file whose branches each
// hold the next level twice), so it is refused before any worker starts. Each
// node is visited once, so the walk costs what the file holds. A file whose page
// tree cannot be read here is left for the renderer to judge.
void requireSoundPageTree(const std::filesystem::path& document);

// The number of pages qpdf finds in the document. Throws Error(Malformed) when qpdf
// cannot read it, or reads it only by repairing it.
std::int64_t strictPageCount(const std::filesystem::path& document);

} // namespace compactra::pdf
