#include "Pdfs.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "pdf/PageTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace compactra::pdf {
namespace {

namespace fs = std::filesystem;

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a correct
// cross-reference table, so that what the walk meets is exactly what is written.
std::vector<std::byte> pdfOf(const std::vector<std::string>& objects)
{
    std::string text = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    return {bytes, bytes + text.size()};
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";

// Forty levels whose every branch holds the next level twice: 2^40 paths to one page.
std::vector<std::string> doublingLevels()
{
    std::vector<std::string> objects = {kCatalog};
    for (int level = 0; level < 40; ++level) {
        const std::string next = std::to_string(level + 3) + " 0 R";
        objects.push_back("<< /Type /Pages /Kids [" + next + " " + next + "] /Count " + std::to_string(1ull << (40 - level)) + " >>");
    }
    objects.push_back(kPage);
    return objects;
}

TEST(PageTree, LoopsAndSharedBranchesAreRefusedSoundTreesPass)
{
    const fs::path dir = testing::scratchFolder("pagetree");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const struct {
        const char* name;
        std::vector<std::string> objects;
        const char* expected; // nullptr: passes
    } cases[] = {
        {"a branch that is its own kid, claiming a million pages",
         {kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1000000 >>"}, "the document's page tree loops back on itself"},
        {"a loop two levels down",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>", "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 2 >>", kPage},
         "the document's page tree loops back on itself"},
        {"levels that each hold the next twice", doublingLevels(), "the document's page tree reaches one of its branches twice"},
        {"two levels of three pages",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 5 0 R] /Count 2 >>",
          kPage, kPage},
         nullptr},
        {"no page tree at all", {"<< /Type /Catalog >>"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "tree.pdf";
        writeFileAtomically(file, pdfOf(c.objects));
        try {
            requireSoundPageTree(file);
            EXPECT_EQ(c.expected, nullptr) << "passed";
        } catch (const Error& error) {
            ASSERT_NE(c.expected, nullptr) << error.what();
            EXPECT_EQ(error.kind(), ErrorKind::Malformed);
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
    // A file that is no PDF at all is the renderer's to judge.
    writeFileAtomically(dir / "text.pdf", std::vector<std::byte>(100, std::byte{'x'}));
    EXPECT_NO_THROW(requireSoundPageTree(dir / "text.pdf"));
    fs::remove_all(dir);
}

} // namespace
} // namespace compactra::pdf
