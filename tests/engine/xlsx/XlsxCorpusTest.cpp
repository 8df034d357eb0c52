// Workbooks from other projects' test suites (shared/corpus/xlsx): files the corpus
// marks MUST FAIL or NOT A ZIP fail with a description, entity bombs are refused
// without expanding, and every other file gives its first sheet's table.

#include "Corpus.h"
#include "common/Error.h"
#include "common/ProgressSink.h"
#include "tools/ExcelTool.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace compactra::excel {
namespace {

namespace fs = std::filesystem;

using compactra::testing::corpusFolder;
using compactra::testing::markedInCorpus;

// First rows that show the reader takes the corpus's points: escapes, phonetic runs,
// prefixes, case-insensitive and backslashed part names, unusual layouts.
const std::map<std::string, std::vector<std::string>> kFirstRows = {
    {"calamine/rph.xlsx", {"課きく　毛こ"}},
    {"calamine/date_1904.xlsx", {"2021-01-01T00:00:00.000Z", "15"}},
    {"calamine/date.xlsx", {"2021-01-01T00:00:00.000Z", "15"}},
    {"calamine/any_sheets.xlsx", {"1", "2"}},
    {"poi/TwoSheetsOneHidden.xlsx", {"Sheet1A1"}}, // the first sheet, hidden
    {"calamine/has_x000D_.xlsx", {"ABC"}},
    {"calamine/shared_formula_simple.xlsx", {"1", "A1*2"}},
    {"poi/Booleans.xlsx", {"true", "", "true from f"}},
};

// Files the corpus expects to open that we refuse, and why.
const std::map<std::string, std::string> kRefusedOnPurpose = {
    {"poi/poc-xmlbomb-empty.xlsx", "an entity bomb whose entities expand to nothing: every document type is refused, "
                                   "since no workbook part has one"},
};

TEST(XlsxCorpus, EveryFileIsHandledAsItsProjectExpects)
{
    const auto folder = corpusFolder("xlsx");
    if (!folder)
        GTEST_SKIP() << "shared/corpus/xlsx is not beside the source tree";
    const auto mustFail = markedInCorpus(*folder, "MUST FAIL|NOT A ZIP|MUST NOT EXPAND");
    ASSERT_GE(mustFail.size(), 5u);

    int opened = 0;
    for (const auto& item : fs::recursive_directory_iterator(*folder)) {
        const std::string name = fs::relative(item.path(), *folder).generic_string();
        if (!item.is_regular_file() || (item.path().extension() != ".xlsx" && item.path().extension() != ".xlsm"))
            continue;
        SCOPED_TRACE(name);
        std::shared_ptr<const WorkbookTable> table;
        try {
            table = WorkbookTable::read(item.path(), ProgressSink::none());
        } catch (const Error& error) {
            EXPECT_TRUE(mustFail.contains(name) || kRefusedOnPurpose.contains(name)) << error.what();
            EXPECT_FALSE(std::string(error.what()).empty());
            continue;
        }
        EXPECT_FALSE(mustFail.contains(name)) << "opened";
        ++opened;
        for (std::size_t row = 0; row < table->rowCount(); ++row)
            for (std::size_t column = 0; column < table->columnCount(); ++column)
                table->cell(row, column);
        if (const auto expected = kFirstRows.find(name); expected != kFirstRows.end()) {
            ASSERT_GE(table->rowCount(), 1u);
            for (std::size_t column = 0; column < expected->second.size(); ++column)
                EXPECT_EQ(table->cell(0, column), expected->second[column]) << column;
        }
    }
    EXPECT_GT(opened, 30);
}

// Both are compound files holding an encrypted package (the second with broken
// encryption details): a workbook saved with a password, which the user is told.
TEST(XlsxCorpus, PasswordProtectedWorkbooksSaySo)
{
    const auto folder = corpusFolder("xlsx");
    if (!folder)
        GTEST_SKIP() << "shared/corpus/xlsx is not beside the source tree";
    for (const char* name : {"calamine/pass_protected.xlsx", "poi/crash-9bf3cd4bd6f50a8a9339d363c2c7af14b536865c.xlsx"}) {
        try {
            WorkbookTable::read(*folder / name, ProgressSink::none());
            ADD_FAILURE() << name << " opened";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), xlsx::kPasswordProtected) << name;
        }
    }
}

} // namespace
} // namespace compactra::excel
