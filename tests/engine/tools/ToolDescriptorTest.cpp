#include "Scratch.h"
#include "tools/Tool.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace compactra::tools
