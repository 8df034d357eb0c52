#pragma once

#include <string>
#include <string_view>

// The text forms of stored spreadsheet numbers: integers as their digits, other
// numbers as the shortest decimal that reads back the same, and numbers under a date
// or time format as a time of day or an ISO 8601 UTC timestamp.
namespace compactra::xlsx {

// The day that serial number 0 stands for. 1899-12-30 makes the 1900 system right
// from March 1900 on, as every spreadsheet program counts it.
enum class DateSystem { From1900, From1904 };

// Excel's built-in number formats that show dates or times.
bool isDateFormatId(int id);

// True for a custom format code whose first section shows a date or a time: it has
// a day, month, year, hour or second field outside quoted text, escapes, fills and
// brackets ([h], [mm] and [ss] are elapsed-time fields and count).
bool isDateFormatCode(std::string_view code);

// The text form of `stored` (a cell's <v> text), read as a plain number or, when
// `dateFormat`, as a date, a time or both. Text that is no number is given back as it is.
std::string numberText(std::string_view stored, bool dateFormat, DateSystem system);

} // namespace compactra::xlsx
