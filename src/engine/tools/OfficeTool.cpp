#include "tools/OfficeTool.h"

#include "common/ByteSource.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "tools/OfficePictures.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <array>
#include <atomic>
#include <optional>
#include <string_view>

namespace compactra::office {

namespace fs = std::filesystem;

namespace {

// Where each package keeps the pictures the tools rewrite.
constexpr std::string_view kDocxMedia = "word/media/";
constexpr std::string_view kPptxMedia = "ppt/media/";

zip::DosDateTime entryTime(std::int64_t milliseconds)
{
    return zip::DosDateTime::fromUnixTime(milliseconds / 1000);
}

// Office keeps password-protected and 97-2003 documents in an OLE2 compound file,
// which begins with these bytes.
bool isCompoundFile(const fs::path& path)
{
    constexpr std::string_view kMagic{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
    std::string head(kMagic.size(), '\0');
    try {
        return FileSource(path).readAt(0, std::span(head)) == head.size() && head == kMagic;
    } catch (const Error&) {
        return false; // the reader's own failure is the one to report
    }
}

// The package, refused before any work when an entry is encrypted: its bytes can be
// neither rewritten nor carried over.
zip::ZipArchive openPackage(const fs::path& picked, std::shared_ptr<MemoryBudget> memory)
{
    std::optional<zip::ZipArchive> opened;
    try {
        opened = zip::ZipReader::open(picked, std::move(memory));
    } catch (const Error&) {
        if (isCompoundFile(picked))
            throw Error(ErrorKind::Unsupported, "The file is password-protected or in the Office 97-2003 format, not an Office Open XML package");
        throw;
    }
    zip::ZipArchive package = std::move(*opened);
    for (const zip::ZipEntry& entry : package.entries())
        if (entry.isEncrypted())
            throw Error(ErrorKind::Unsupported, entry.name() + " is encrypted");
    return package;
}

// What both tools do first: measure the picked file, name the result, refuse names
// too long for a file before any work, and open the package.
struct PackageJob {
    tools::ToolOutcome outcome;
    fs::path output;
    std::shared_ptr<MemoryBudget> memory; // what the package's entries and pictures may hold at once
    zip::ZipArchive input;
};

PackageJob startPackageJob(const fs::path& picked, const tools::JobContext& context, std::string_view extension)
{
    PackageJob job;
    job.outcome.originalSize = fileLength(picked);
    job.output = context.temporaryFolder / outputFileName(picked, context.nowMilliseconds, extension);
    requireFittingName(job.output.filename().string());
    requireFittingName(downloadFileName(picked));
    job.memory = std::make_shared<MemoryBudget>(context.memoryPerInput);
    job.input = openPackage(picked, job.memory);
    return job;
}

// With a size target: the package's pictures under `mediaPrefix` are the levers,
// everything else is carried over as the tool's own job carries it.
tools::ToolOutcome compressToSize(const fs::path& picked, const tools::JobContext& context, std::string_view extension,
                                  std::string_view mediaPrefix, const tools::SizeTarget& target)
{
    if (std::optional<tools::ToolOutcome> kept = tools::keptUnderTarget(picked, fileLength(picked), target))
        return *kept;
    auto [outcome, output, memory, input] = startPackageJob(picked, context, extension);
    tools::ArchiveToFit archive{.entries = input.entries(),
                                .pictures = pictureEntries(input.entries(), mediaPrefix),
                                .now = entryTime(context.nowMilliseconds),
                                .memory = memory.get()};
    outcome.target = tools::writeArchiveToFit(archive, target, context, output);
    outcome.resultFile = output;
    outcome.resultSize = fileLength(output);
    outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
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

tools::ToolOutcome compressDocx(const fs::path& picked, const tools::JobContext& context)
{
    if (context.sizeTarget)
        return compressToSize(picked, context, ".docx", kDocxMedia, *context.sizeTarget);
    auto [outcome, output, memory, input] = startPackageJob(picked, context, ".docx");
    const zip::ZipArchive rewritten = rewritePictures(
        input, {.mediaPrefix = kDocxMedia, .profile = kBalancedProfile, .now = entryTime(context.nowMilliseconds),
                .stop = context.progress,
                .memory = memory.get(),
                .progress = [&](std::size_t done, std::size_t total) {
                    context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                }});
    // Written while it is made, through a temporary name: memory holds the pictures,
    // not the whole package.
    zip::writeArchiveFile(rewritten.entries(), output, {.level = 9, .stop = context.progress});
    outcome.resultSize = fileLength(output);
    if (outcome.resultSize == 0)
        throw Error(ErrorKind::Io, "Exception: Unable to encode DOCX archive");
    outcome.resultFile = output;
    outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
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

tools::ToolOutcome compressPptx(const fs::path& picked, const tools::JobContext& context)
{
    if (context.sizeTarget)
        return compressToSize(picked, context, ".pptx", kPptxMedia, *context.sizeTarget);
    auto [outcome, output, memory, input] = startPackageJob(picked, context, ".pptx");
    // Each candidate is written straight to a file of its own beside the output,
    // so that memory holds the pictures, not three packages; the chosen one is
    // published under the output's name and the others removed.
    std::array<fs::path, 3> files;
    struct Cleanup {
        std::array<fs::path, 3>& files;
        ~Cleanup()
        {
            std::error_code ignored; // a destructor must not throw
            for (const fs::path& file : files)
                if (!file.empty())
                    fs::remove(file, ignored);
        }
    } cleanup{files};
    std::array<std::int64_t, 3> lengths{};
    const auto write = [&](const zip::ZipArchive& archive, Candidate candidate) {
        const auto index = static_cast<std::size_t>(candidate);
        // Short names of their own, whatever the picked file's name is.
        static std::atomic<unsigned> serial{0};
        files[index] = context.temporaryFolder / ("candidate-" + std::to_string(serial++) + ".pptx");
        zip::writeArchiveFile(archive.entries(), files[index], {.level = 9, .stop = context.progress});
        lengths[index] = fileLength(files[index]);
        if (lengths[index] == 0)
            throw Error(ErrorKind::Io, "Exception: Unable to encode PPTX archive");
    };
    // The picture candidates first: a picture's bytes, once produced, serve both.
    int pass = 0;
    for (const Candidate candidate : {Candidate::Balanced, Candidate::Aggressive}) {
        const WidthProfile& profile = candidate == Candidate::Balanced ? kBalancedProfile : kAggressiveProfile;
        write(rewritePictures(input, {.mediaPrefix = kPptxMedia, .profile = profile, .now = entryTime(context.nowMilliseconds),
                                      .stop = context.progress,
                                      .memory = memory.get(),
                                      .progress = [&](std::size_t done, std::size_t total) {
                                          context.progress->report(static_cast<std::int64_t>(pass * total + done),
                                                                   static_cast<std::int64_t>(2 * total));
                                      }}),
              candidate);
        ++pass;
    }
    write(input, Candidate::ZipOnly);

    const Candidate mode = chooseCandidate(static_cast<std::size_t>(lengths[0]), static_cast<std::size_t>(lengths[1]),
                                           static_cast<std::size_t>(lengths[2]));
    const auto chosen = static_cast<std::size_t>(mode);
    outcome.mode = candidateName(mode);
    if (lengths[chosen] >= outcome.originalSize) {
        // No candidate is shorter: the picked file itself is offered.
        outcome.keptOriginal = true;
        outcome.resultFile = picked;
        outcome.resultSize = outcome.originalSize;
        outcome.notices.push_back({"Info", std::string(kNoReduction)});
        return outcome;
    }
    publishWrittenFile(files[chosen], output);
    files[chosen].clear();
    outcome.resultFile = output;
    outcome.resultSize = fileLength(output);
    outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    outcome.notices.push_back({"Success", successMessage(mode, outcome.originalSize, outcome.resultSize)});
    return outcome;
}

std::string successMessage(Candidate mode, std::int64_t originalSize, std::int64_t resultSize)
{
    return "Compressed with " + std::string(candidateName(mode)) + " mode (" + formatFixed(savedShare(originalSize, resultSize), 1)
        + "% saved)";
}

} // namespace compactra::office
