/*
 * Checks the UTF-8 helpers. requireValidUtf8 accepts well-formed text and throws a Malformed Error
 * whose message names the byte offset of the first bad sequence. utf16Prefix cuts text to a count
 * of UTF-16 code units without splitting a surrogate pair. dropByteOrderMark removes a mark only
 * at the start, and calling it a second time changes nothing.
 */
#include "common/Error.h"
#include "common/Utf8.h"

#include <gtest/gtest.h>

namespace compactra {
namespace {

TEST(Utf8, AcceptsWellFormedText)
{
    // The cases are the empty string, ASCII long enough to run past the first eight bytes, two-,
    // three- and four-byte sequences, and a four-byte sequence just inside the range whose next
    // step the malformed cases reject.
    for (std::string_view text : {"", "plain ascii that is longer than eight bytes", "caf\u00E9", "\u20AC\u3000",
                                  "\xF0\x9F\x98\x80 emoji", "\xF4\x8F\xBF\xBF"})
        EXPECT_NO_THROW(requireValidUtf8(text)) << text;
}

TEST(Utf8, RejectsMalformedTextNamingTheOffset)
{
    // Each pair is an input and the offset the error must name. The offset is where the offending
    // sequence starts, not where the bad byte sits, so the surrogate after "ab" reports 2 and the
    // truncated four-byte sequence reports 0.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"caf\xE9", 3},                        // Latin-1 é
        {"abcdefgh\x80", 8},                   // stray continuation after the fast path
        {"\xC0\xAF", 0},                       // overlong
        {"\xE0\x80\xAF", 0},                   // overlong three-byte
        {"ab\xED\xA0\x80", 2},                 // encoded surrogate
        {"\xF4\x90\x80\x80", 0},               // above U+10FFFF
        {"\xF0\x9F\x98", 0},                   // truncated at the end
        {"\xE2\x82x", 0},                      // continuation missing
    };
    for (const auto& [text, offset] : cases) {
        try {
            requireValidUtf8(text);
            // Getting here means nothing was thrown, and the expected offset identifies which case
            // slipped through.
            ADD_FAILURE() << "accepted " << offset;
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Malformed);
            // Only the substring "offset N" is matched, so the rest of the message can change
            // without breaking the test.
            EXPECT_NE(std::string(error.what()).find("offset " + std::to_string(offset)), std::string::npos)
                << error.what();
        }
    }
}

TEST(Utf8, PrefixCountsUtf16UnitsAndNeverSplitsAPair)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    EXPECT_EQ(utf16Prefix("abc", 2), "ab");
    EXPECT_EQ(utf16Prefix("abc", 5), "abc");
    EXPECT_EQ(utf16Prefix("\u00E9\u00E9\u00E9", 2), "\u00E9\u00E9");
    EXPECT_EQ(utf16Prefix("a" + emoji + "b", 3), "a" + emoji);
    // The pair would straddle the limit: the prefix ends before it.
    EXPECT_EQ(utf16Prefix("a" + emoji + "b", 2), "a");
    EXPECT_EQ(utf16Prefix(emoji, 1), "");
}

TEST(Utf8, ByteOrderMarkIsDroppedOnlyAtTheStart)
{
    std::string text = "\xEF\xBB\xBFhello\xEF\xBB\xBF";
    dropByteOrderMark(text);
    EXPECT_EQ(text, "hello\xEF\xBB\xBF");
    dropByteOrderMark(text);
    EXPECT_EQ(text, "hello\xEF\xBB\xBF");
}

} // namespace
} // namespace compactra
