/*
 * Tests how a stored xlsx cell value becomes text: numberText keeps plain numbers' digits or
 * prints them in a short form, and for date-formatted cells gives an ISO timestamp or, with no
 * whole day, a time of day, under the 1900 or 1904 date system. isDateFormatId and
 * isDateFormatCode decide which number formats count as dates.
 */
#include "xlsx/CellText.h"

#include <gtest/gtest.h>

namespace compactra::xlsx {
namespace {

// One row of the table: the stored text, whether the cell's format is a date, the date system and
// the expected text.
struct NumberCase {
    const char* stored;
    bool dateFormat;
    DateSystem system;
    const char* text;
};

TEST(CellText, NumbersDatesAndTimes)
{
    constexpr auto y1900 = DateSystem::From1900;
    // In the 1904 system serial 1 is 1904-01-02, so day 0 is the system's first day; a serial
    // below 1 such as 0.5 has no date and gives only "12:00:00".
    const NumberCase cases[] = {
        {"42", false, y1900, "42"},
        {"-7", false, y1900, "-7"},
        {"42.000", false, y1900, "42"},
        {"-0", false, y1900, "0"},
        {"12345678901234567890", false, y1900, "12345678901234567890"}, // digits kept, not rounded through a double
        {"3.5", false, y1900, "3.5"},
        {"0.1", false, y1900, "0.1"},
        {"0.30000000000000004", false, y1900, "0.30000000000000004"},
        {"1E3", false, y1900, "1000"},
        {"1.5E-7", false, y1900, "1.5e-07"},
        {"#N/A", false, y1900, "#N/A"}, // no number: as stored
        {"45322", true, y1900, "2024-01-31T00:00:00.000Z"},
        {"45322.0", true, y1900, "2024-01-31T00:00:00.000Z"},
        {"45322.5", true, y1900, "2024-01-31T12:00:00.000Z"},
        {"45322.000011574", true, y1900, "2024-01-31T00:00:01.000Z"}, // rounded to the millisecond
        {"0.5", true, y1900, "12:00:00"},
        {"0", true, y1900, "00:00:00"},
        {"0.999999", true, y1900, "23:59:59"}, // milliseconds left out
        {"61", true, y1900, "1900-03-01T00:00:00.000Z"},
        {"43830", true, DateSystem::From1904, "2024-01-01T00:00:00.000Z"},
        {"1", true, DateSystem::From1904, "1904-01-02T00:00:00.000Z"},
        {"99999999", true, y1900, "99999999"}, // past year 9999: a number again
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(numberText(c.stored, c.dateFormat, c.system), c.text) << c.stored;
}

TEST(CellText, DateFormats)
{
    // Built-in format ids that count as dates, then ids that do not.
    for (int id : {14, 15, 17, 18, 20, 21, 22, 45, 46, 47})
        EXPECT_TRUE(isDateFormatId(id)) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 23, 37, 44, 49})
        EXPECT_FALSE(isDateFormatId(id)) << id;

    // A letter inside quotes, after a backslash or in a colour bracket does not make a date; "[h]"
    // and a code after a "[$-409]" locale tag do.
    const std::pair<const char*, bool> codes[] = {
        {"yyyy-mm-dd", true},
        {"dd/mm/yyyy hh:mm", true},
        {"h:mm:ss AM/PM", true},
        {"[h]:mm", true},
        {"[$-409]mmmm d, yyyy;@", true},
        {"General", false},
        {"0.00", false},
        {"#,##0 \"days\"", false},
        {"[Red]0.00", false},
        {"0.00;[Red]-0.00;\"d\"", false},
        {"\\d0", false},
        {"0_)", false},
    };
    for (const auto& [code, isDate] : codes)
        EXPECT_EQ(isDateFormatCode(code), isDate) << code;
}

} // namespace
} // namespace compactra::xlsx
