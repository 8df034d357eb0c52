#include "tools/OfficeTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "tools/OfficePictures.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <array>

namespace compactra::office {

namespace fs = std::filesystem;

namespace {

std::vector<std::byte> writeCandidate(const zip::ZipArchive& archive, std::string_view kind)
{
    std::vector<std::byte> bytes = zip::writeArchive(archive.entries(), {.level = 9});
    if (bytes.empty())
        throw Error(ErrorKind::Io, "Exception: Unable to encode " + std::string(kind) + " archive");
    return bytes;
}

zip::DosDateTime entryTime(std::int64_t milliseconds)
{
    return zip::DosDateTime::fromUnixTime(milliseconds / 1000);
}

} // namespace

std::string outputFileName(const fs::path& picked, std::int64_t milliseconds, std::string_view extension)
{
    return picked.stem().string() + "_compressed_" + std::to_string(milliseconds) + std::string(extension);
}

std::string downloadFileName(const fs::path& picked)
{
    return "Zestpak_" + picked.filename().string();
}

DocxResult compressDocx(const fs::path& picked, const fs::path& temporaryFolder, std::int64_t milliseconds, const Progress& progress)
{
    const fs::path output = temporaryFolder / outputFileName(picked, milliseconds, ".docx");
    const zip::ZipArchive input = zip::ZipReader::open(picked);
    const zip::ZipArchive rewritten = rewritePictures(
        input, {.mediaPrefix = "word/media/", .profile = image::kBalancedProfile, .now = entryTime(milliseconds),
                .progress = [&](std::size_t done, std::size_t total) {
                    if (progress)
                        progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                }});
    const std::vector<std::byte> bytes = writeCandidate(rewritten, "DOCX");
    writeFileAtomically(output, bytes);
    return {output, fileLength(output)};
}

std::string_view candidateName(Candidate candidate)
{
    switch (candidate) {
    case Candidate::ZipOnly: return "zip-only";
    case Candidate::Balanced: return "balanced";
    case Candidate::Aggressive: return "aggressive";
    }
    return "zip-only";
}

Candidate chooseCandidate(std::size_t zipOnly, std::size_t balanced, std::size_t aggressive)
{
    if (aggressive < zipOnly && aggressive < balanced)
        return Candidate::Aggressive;
    if (balanced < zipOnly)
        return Candidate::Balanced;
    return Candidate::ZipOnly;
}

PptxResult compressPptx(const fs::path& picked, std::int64_t originalSize, const fs::path& temporaryFolder,
                        std::int64_t milliseconds, const Progress& progress)
{
    const zip::ZipArchive input = zip::ZipReader::open(picked);
    // Each profile visits every picture once; progress counts both passes.
    const auto rewrite = [&](const image::WidthProfile& profile, int pass) {
        return rewritePictures(input, {.mediaPrefix = "ppt/media/", .profile = profile, .now = entryTime(milliseconds),
                                       .progress = [&](std::size_t done, std::size_t total) {
                                           if (progress)
                                               progress(static_cast<std::int64_t>(pass * total + done),
                                                        static_cast<std::int64_t>(2 * total));
                                       }});
    };
    // The candidates are written one after the other, and only the shortest is kept,
    // so that at most two are held at once.
    std::vector<std::byte> best = writeCandidate(input, "PPTX");
    std::array<std::size_t, 3> lengths{best.size(), 0, 0};
    Candidate chosen = Candidate::ZipOnly;
    for (const Candidate candidate : {Candidate::Balanced, Candidate::Aggressive}) {
        const bool balanced = candidate == Candidate::Balanced;
        std::vector<std::byte> bytes = writeCandidate(rewrite(balanced ? image::kBalancedProfile : image::kAggressiveProfile, balanced ? 0 : 1), "PPTX");
        lengths[static_cast<std::size_t>(candidate)] = bytes.size();
        // The same order of preference as chooseCandidate, decided as the lengths arrive.
        const Candidate leader = balanced ? chooseCandidate(lengths[0], bytes.size(), SIZE_MAX)
                                          : chooseCandidate(lengths[0], lengths[1], bytes.size());
        if (leader == candidate) {
            best = std::move(bytes);
            chosen = candidate;
        }
    }

    PptxResult result;
    result.mode = chosen;
    if (static_cast<std::int64_t>(best.size()) >= originalSize) {
        result.size = originalSize;
        return result;
    }
    const fs::path output = temporaryFolder / outputFileName(picked, milliseconds, ".pptx");
    writeFileAtomically(output, best);
    result.output = output;
    result.size = fileLength(output);
    return result;
}

std::string successMessage(Candidate mode, std::int64_t originalSize, std::int64_t resultSize)
{
    const double saving = static_cast<double>(originalSize - resultSize) / static_cast<double>(originalSize) * 100;
    return "Compressed with " + std::string(candidateName(mode)) + " mode (" + formatFixed(saving, 1) + "% saved)";
}

fs::path download(const fs::path& result, const fs::path& picked, const fs::path& folder)
{
    const fs::path target = folder / downloadFileName(picked);
    copyFileAtomically(result, target);
    return target;
}

} // namespace compactra::office
