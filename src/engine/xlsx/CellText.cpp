/*
 * Turns a cell's stored <v> text into display text. Plain integers are copied digit by digit, and
 * other numbers go through std::from_chars and come out as the shortest decimal that reads back
 * the same. Under a date format, serials below 1 become a time of day and the rest an ISO 8601
 * timestamp counted from the date system's day zero. Text that is not a finite number comes back
 * unchanged.
 */
#include "xlsx/CellText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace compactra::xlsx {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// 9999-12-31 in the 1900 system: later serials have no four-digit year.
constexpr double kLastSerial = 2'958'465;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "42", "-7", "+0012" and "3.000" are integers; the result is their digits with a
// minus sign when negative, written without converting through a double.
bool integerText(std::string_view text, std::string& out)
{
    // The text needs an optional sign, at least one digit, then optionally a point followed only
    // by zeros, so "3." passes but "3.5", "1E3" and "." do not. "-0012.00" gives "-12", and "-0"
    // gives "0".
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::size_t digitsEnd = i;
    if (digitsEnd == digitsStart)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] == '0')
            ++i;
    }
    if (i != text.size())
        return false;
    std::string_view digits = text.substr(digitsStart, digitsEnd - digitsStart);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    out.clear();
    if (negative && digits != "0")
        out.push_back('-');
    out.append(digits);
    return true;
}

std::string shortestDecimal(double value)
{
    char buffer[32];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, choosing fixed or exponent notation by length.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

std::string timeOfDay(std::int64_t milliseconds)
{
    // Milliseconds are cut down to whole seconds, not rounded, and hours wrap at 24; 43,200,000
    // gives "12:00:00".
    const std::int64_t seconds = milliseconds / 1000;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buffer;
}

std::string timestamp(DateSystem system, std::int64_t millisecondsFromEpoch)
{
    using namespace std::chrono;
    const sys_days epoch = system == DateSystem::From1904 ? sys_days(1904y / January / 1) : sys_days(1899y / December / 30);
    const sys_time<milliseconds> moment = epoch + milliseconds(millisecondsFromEpoch);
    // Flooring to days leaves inDay within the day. Serial 1.5 in the 1900 system gives
    // 1899-12-31T12:00:00.000Z.
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const std::int64_t inDay = (moment - day).count();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(inDay / 3'600'000),
                  static_cast<int>(inDay / 60'000 % 60), static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return buffer;
}

} // namespace

bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case ';':
            return false; // only the first section counts
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is literal, a width or a fill
            break;
        // A bracket holding one repeated h, m or s letter, such as [h] or [mm], is an elapsed-time
        // field. Any other bracket, such as a colour, a condition or a locale, is skipped whole.
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && inside.find_first_not_of(inside.front()) == std::string_view::npos
                && std::string_view("hHmMsS").find(inside.front()) != std::string_view::npos)
                return true;
            i = close;
            break;
        }
        case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
        case 'h': case 'H': case 's': case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

std::string numberText(std::string_view stored, bool dateFormat, DateSystem system)
{
    std::string text;
    // Integers are read as text first, so digits beyond a double's precision, as in a 20-digit
    // number, are kept exactly.
    if (!dateFormat && integerText(stored, text))
        return text;
    double value = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // from_chars also reads "inf" and "nan"; those, and text with anything after the number, come
    // back as stored.
    if (error != std::errc() || end != stored.data() + stored.size() || !std::isfinite(value))
        return std::string(stored);
    // Non-date numbers that are not plain integers take the shortest decimal: "1.5" stays "1.5"
    // and "1E3" gives "1000". A serial past 9999-12-31 is shown as a number, with its integer text
    // tried first.
    if (!dateFormat || value >= kLastSerial + 1)
        return integerText(stored, text) ? text : shortestDecimal(value);
    // Below 1 only the fraction counts, negatives included, so -0.25 becomes 0.75, giving
    // "18:00:00". The modulo maps a fraction that rounds up to a whole day, such as 0.999999999,
    // to "00:00:00".
    if (value < 1) {
        const double fraction = value - std::floor(value);
        return timeOfDay(std::llround(fraction * kMillisecondsPerDay) % kMillisecondsPerDay);
    }
    // Whole serials are multiplied exactly rather than rounded, so serial 61 in the 1900 system is
    // midnight of 1900-03-01.
    if (value == std::floor(value))
        return timestamp(system, static_cast<std::int64_t>(value) * kMillisecondsPerDay);
    return timestamp(system, std::llround(value * kMillisecondsPerDay));
}

} // namespace compactra::xlsx
