#include "Bytes.h"
#include "Scratch.h"
#include "common/Files.h"
#include "tools/Tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace compactra::tools {
namespace {

namespace fs = std::filesystem;

// The tool a dropped or named file goes to: by its extension in any case, a folder
// to the Folder tool, and nothing for what no dialog offers.
TEST(ToolDescriptors, AFileGoesToTheToolWhoseDialogOffersIt)
{
    const fs::path folder = testing::scratchFolder("descriptors");
    fs::create_directories(folder / "Photos.jpg"); // a folder, whatever its name says
    const struct {
        fs::path path;
        const char* tool;
    } cases[] = {
        {"report.docx", "docx"},   {"old.DOC", "docx"},       {"deck.PpTx", "pptx"},
        {"photo.JPEG", "image"},   {"scan.heic", "image"},    {"notes.text", "text"},
        {"export.csv", "csv"},     {"book.xlsx", "excel"},    {"bundle.zip", "zip"},
        {"manual.PDF", "pdf"},
        {folder / "Photos.jpg", "folder"},
        {"archive.rar", nullptr},  {"Makefile", nullptr},     {"photo.jpg.part", nullptr},
    };
    for (const auto& c : cases) {
        const ToolDescriptor* tool = findToolFor(c.path);
        if (!c.tool)
            EXPECT_EQ(tool, nullptr) << c.path;
        else if (!tool)
            ADD_FAILURE() << c.path << " went to no tool";
        else
            EXPECT_EQ(tool->id, c.tool) << c.path;
    }
    EXPECT_FALSE(findTool("folder")->takes("notes.txt"));
    fs::remove_all(folder);
}

// A refusal names what was given, as the file system has it, and what the tool takes
// instead; a type is named by its extension, whatever its case.
TEST(ToolDescriptors, ARefusalNamesTheTypeGivenAndTheTypesTaken)
{
    const fs::path folder = testing::scratchFolder("refusals");
    fs::create_directories(folder / "Photos.jpg");
    const struct {
        const char* tool;
        fs::path path;
        std::string refusal;
    } cases[] = {
        {"docx", "/home/me/archive.rar", "archive.rar is of type RAR; this tool takes Word documents"},
        {"image", "clip.Mp4", "clip.Mp4 is of type MP4; this tool takes Images"},
        {"text", "Makefile", "Makefile has no type extension; this tool takes Text files"},
        {"text", "notes.", "notes. has no type extension; this tool takes Text files"},
        {"csv", folder / "Photos.jpg", "Photos.jpg is a folder; this tool takes CSV files"},
        {"pdf", folder / "Photos.jpg" / "", "Photos.jpg is a folder; this tool takes PDF documents"},
        {"folder", "bundle.zip", "bundle.zip is of type ZIP; this tool takes folders"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findTool(c.tool)->refusal(c.path), c.refusal) << c.path;
    fs::remove_all(folder);
}

// A delivered name with a time never replaces a file: a taken one moves on to the
// next free millisecond (the result's own time for the ZIP and Folder tools, the
// delivery's for the others). A name without a time replaces the file there.
TEST(ToolDescriptors, TimeStampedNamesMoveOnAndFixedNamesReplace)
{
    const fs::path folder = testing::scratchFolder("delivery");
    fs::remove_all(folder);
    fs::create_directories(folder / "tmp");
    fs::create_directories(folder / "out");
    const fs::path result = folder / "tmp" / "result.bin";
    writeFileAtomically(result, testing::bytesOf("ours"));
    const fs::path bundle = folder / "tmp" / "bundle.zip"; // picked and kept as the result
    writeFileAtomically(bundle, testing::bytesOf("ours"));
    constexpr std::int64_t kResult = 1718000000000;
    constexpr std::int64_t kNow = 1718000005000;
    ToolOutcome fromFile{.resultFile = result};
    ToolOutcome stamped{.resultFile = result, .resultStamp = kResult};
    ToolOutcome kept{.keptOriginal = true, .resultFile = bundle};
    ToolOutcome inMemory{.resultData = std::make_shared<const std::string>("ours")};
    const struct {
        const char* tool;
        fs::path picked;
        const ToolOutcome& outcome;
        std::set<std::string> taken; // files there before, holding "theirs"
        std::string delivered;
    } cases[] = {
        {"csv", "sheet.csv", inMemory, {"Compressed_1718000005000.csv", "Compressed_1718000005001.csv"}, "Compressed_1718000005002.csv"},
        {"image", "photo.png", fromFile, {}, "compressed_image_1718000005000.jpg"},
        {"zip", "bundle.zip", stamped, {"Zestpak_recompressed_1718000000000.zip"}, "Zestpak_recompressed_1718000000001.zip"},
        {"folder", "/home/me/Photos", stamped, {"Photos_compressed_1718000000000.zip"}, "Photos_compressed_1718000000001.zip"},
        {"zip", bundle, kept, {"Zestpak_bundle.zip"}, "Zestpak_bundle.zip"},
        {"docx", "report.docx", fromFile, {"Zestpak_report.docx"}, "Zestpak_report.docx"},
    };
    for (const auto& c : cases) {
        for (const auto& item : fs::directory_iterator(folder / "out"))
            fs::remove(item.path());
        for (const std::string& name : c.taken)
            writeFileAtomically(folder / "out" / name, testing::bytesOf("theirs"));
        const std::optional<fs::path> delivered = findTool(c.tool)->deliver(c.picked, c.outcome, folder / "out", kNow);
        ASSERT_TRUE(delivered) << c.tool;
        EXPECT_EQ(*delivered, folder / "out" / c.delivered) << c.tool;
        EXPECT_EQ(readWholeFileAsString(folder / "out" / c.delivered), "ours") << c.tool;
        std::size_t files = 0;
        for (const auto& item : fs::directory_iterator(folder / "out")) {
            ++files;
            if (item.path().filename() != c.delivered)
                EXPECT_EQ(readWholeFileAsString(item.path()), "theirs") << item.path();
        }
        EXPECT_EQ(files, c.taken.size() + (c.taken.count(c.delivered) ? 0 : 1)) << c.tool;
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace compactra::tools
