#include "common/Trimming.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
        {"                 ", ""},                    // runs longer than eight
        {"         \t        x         ", "x"},
        {"  \u3000 \t\u00A0        x \u2003  ", "x"},  // ASCII and other whitespace mixed
        {"   caf\u00E9   ", "caf\u00E9"},            // a character outside ASCII that stays
        {"        \u00E9", "\u00E9"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trimWhitespace(input), expected) << input;
}

// The quick path over ASCII whitespace trims exactly what the Unicode rule alone does,
// with runs of spaces of every length around every kind of character.
TEST(Trimming, QuickPathTrimsWhatTheUnicodeRuleTrims)
{
    const std::string_view alphabet[] = {" ", " ", " ", "\t", "\n", "a", "\u00A0", "\u3000", "\u00E9", "\xC2"};
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const std::size_t length = random() % 40;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(trimWhitespace(text), trimWhitespaceSlow(text)) << '"' << text << '"';
    }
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
