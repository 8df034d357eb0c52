#include "common/AsciiCase.h"

#include <gtest/gtest.h>

namespace compactra {
namespace {

TEST(AsciiCase, LowersOnlyAsciiLetters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"PNG", "png"},
        {"AZaz@[`{", "azaz@[`{"}, // the bytes just outside A-Z stay
        {"Word/Media/IMAGE1.JPEG", "word/media/image1.jpeg"},
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"}, // "ÉTÉ": UTF-8 bytes kept
    };
    for (const auto& [text, lower] : cases)
        EXPECT_EQ(asciiLower(text), lower) << text;
}

TEST(AsciiCase, ExtensionsFromTheFileNameAlone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Photo.JPG", ".jpg"},
        {"archive.tar.GZ", ".gz"},
        {".PNG", ".png"},            // a name that is only an extension still has one
        {"README", ""},
        {"trailing.", "."},
        {"folder.D/notes", ""},      // a dot in a folder above does not count
        {"/a.b/c/Scan.Tiff", ".tiff"},
    };
    for (const auto& [file, extension] : cases)
        EXPECT_EQ(lowerExtension(file), extension) << file;
}

} // namespace
} // namespace compactra
