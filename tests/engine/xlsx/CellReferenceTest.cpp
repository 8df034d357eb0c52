#include "xlsx/CellReference.h"

#include "common/Error.h"

#include <gtest/gtest.h>

namespace compactra::xlsx {
namespace {

// Both directions over the places where a letter is added or wraps.
TEST(CellReference, ColumnLettersBothWays)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "A"},     {1, "B"},      {25, "Z"},     {26, "AA"},    {27, "AB"},     {51, "AZ"},
        {52, "BA"},   {701, "ZZ"},   {702, "AAA"},  {703, "AAB"},  {16383, "XFD"},
    };
    for (const auto& [index, letters] : cases) {
        EXPECT_EQ(columnLabel(index), letters) << index;
        EXPECT_EQ(columnOf(std::string(letters) + "1"), index) << letters;
    }
}

TEST(CellReference, EveryWorksheetColumnRoundTrips)
{
    for (std::uint32_t index = 0; index < kMaxColumns; ++index)
        ASSERT_EQ(columnOf(columnLabel(index) + "7"), index) << columnLabel(index);
}

// A CSV table may be wider than a worksheet: its labels go on past XFD.
TEST(CellReference, LabelsGoOnPastTheLastWorksheetColumn)
{
    EXPECT_EQ(columnLabel(16384), "XFE");
    EXPECT_EQ(columnLabel(18277), "ZZZ");
    EXPECT_EQ(columnLabel(18278), "AAAA");
}

TEST(CellReference, ReadingReferences)
{
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"C7", 2},         // the usual form
        {"c7", 2},         // letters in either case
        {"xfd1048576", 16383},
        {"AB", 27},        // a column alone
        {"A$1", 0},        // letters end at the first byte that is not one
        {"7", std::nullopt}, // no letters
        {"", std::nullopt},
        {"$A$1", std::nullopt}, // absolute markers are not read
        {"\xC3\x84" "1", std::nullopt}, // a letter outside ASCII is no column
    };
    for (const auto& [reference, column] : cases)
        EXPECT_EQ(columnOf(reference), column) << reference;
}

TEST(CellReference, ColumnsBeyondXfdAreRefused)
{
    for (const char* reference : {"XFE1", "XFZ1", "ZZZ1", "AAAA1", "AAAAAAAAAAAAAAAAAAAAA1"}) {
        try {
            columnOf(reference);
            ADD_FAILURE() << reference << " was read";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Malformed) << reference;
            EXPECT_STREQ(error.what(), "A cell of the workbook lies beyond column XFD") << reference;
        }
    }
}

} // namespace
} // namespace compactra::xlsx
