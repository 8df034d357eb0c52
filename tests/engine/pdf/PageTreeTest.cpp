/*
 * Checks requireSoundPageTree against hand-built documents. Each case writes its raw objects to a
 * scratch file through writeRawPdf, then expects either a Malformed error carrying the exact
 * message given, or no throw at all. The cases are a branch that is its own kid, a loop two levels
 * down, forty levels whose shared branches give 2^40 paths, a sound tree that lists one page
 * twice, and a catalog with no /Pages. A file that is not a PDF must pass too.
 */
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

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";

// Forty levels whose every branch holds the next level twice: 2^40 paths to one page.
std::vector<std::string> doublingLevels()
{
    std::vector<std::string> objects = {kCatalog};
    for (int level = 0; level < 40; ++level) {
        const std::string next = std::to_string(level + 3) + " 0 R";
        // The catalog's /Pages 2 0 R makes the first level object 2, so level L is object L + 2
        // and both of its kids point at L + 3. The last level's kids are therefore the page,
        // object 42. /Count halves on each level: level 0 claims 2^40 pages and level 39 claims 2,
        // so every count agrees with the doubling.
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
    // The tree of three pages lists page 5 twice under one branch and must still pass. A page that
    // is reached twice is accepted; only a branch that is reached twice, or one that leads back to
    // itself, is refused.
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
        testing::writeRawPdf(file, c.objects);
        // A case passes only when nothing is thrown, and any Error must then be a Malformed one
        // whose text matches exactly. ASSERT_NE stops the loop as soon as a sound tree is refused.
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
