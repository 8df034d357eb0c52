#include "common/Trimming.h"

#include <gtest/gtest.h>

namespace compactra {
namespace {

TEST(Trimming, EveryListedCharacterIsWhitespace)
{
    const char32_t listed[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (char32_t c : listed)
        EXPECT_TRUE(isTrimmedWhitespace(c)) << std::hex << static_cast<unsigned>(c);

    // Neighbours and look-alikes that must stay.
    const char32_t kept[] = {0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x200C, 0x2027, 0x202A, 0x205E,
                             0x2060, 0x3001, 0xFEFE, 0xFFFF};
    for (char32_t c : kept)
        EXPECT_FALSE(isTrimmedWhitespace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Trimming, TrimsBothEndsOfUtf8Text)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\t\r\n\v\fx\f", "x"},
        {"\u00A0caf\u00E9\u00A0", "caf\u00E9"},        // no-break space trimmed, é kept
        {"\u3000\u2003x\u202F\u205F", "x"},
        {"\uFEFFhello\uFEFF", "hello"},                 // byte-order marks
        {"\u200Bx\u200B", "\u200Bx\u200B"},             // zero-width space is not in the set
        {"\u0085x\u1680", "x"},
        {"a\u3000\u3000b", "a\u3000\u3000b"},           // inner runs stay
        {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},      // four-byte character before a space
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trimWhitespace(input), expected) << input;
}

TEST(Trimming, MalformedBytesAreNeverTrimmedOrOverrun)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\xC2", "\xC2"},                 // truncated sequence
        {" \xE3\x80", "\xE3\x80"},        // truncated ideographic space
        {"\x80\x80\x80\x80 ", "\x80\x80\x80\x80"},
        {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"}, // overlong space is not a space
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trimWhitespace(input), expected);
}

} // namespace
} // namespace compactra
