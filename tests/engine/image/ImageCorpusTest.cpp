// Pictures from other projects' test suites (shared/corpus): every file that is
// not marked MUST FAIL decodes; the marked ones fail with an Error, never a crash.

#include "Corpus.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace compactra::image {
namespace {

namespace fs = std::filesystem;
using compactra::testing::corpusFolder;
using compactra::testing::markedInCorpus;

// Where we part from the corpus's expectation, and why.
const std::map<std::string, std::string> kKnownDisagreements = {
    {"jpeg/jpeg-decoder/jpeg_lossless_sel1.jpg", "lossless JPEG: Debian's libjpeg-turbo 2.1 has no lossless decoder"},
    {"jpeg/libjpeg-turbo/monkey12.jpg", "12-bit JPEG: Debian's libjpeg-turbo 2.1 decodes 8-bit samples only"},
    {"jpeg/jpeg-decoder/max_size.jpg", "65535 × 65535 is beyond our pixel budget: refused, which is the point of the file"},
    {"jpeg/jpeg-decoder/derive-huffman-codes-overflow.jpg", "libjpeg-turbo refuses the bogus Huffman table; failing is the safe side"},
    {"gif-webp-tiff-bmp/psd/combined_larger_than_size.psd", "stb_image reads the merged image and ignores the layer section"},
    {"gif-webp-tiff-bmp/gif/zero_width.gif", "giflib refuses a zero-sized screen; failing is the safe side"},
    {"gif-webp-tiff-bmp/gif/decompression_bomb.gif", "giflib refuses the stream before our limit is reached"},
    {"gif-webp-tiff-bmp/ico/decompression_bomb.ico", "refused by our pixel budget, which is the point of the file"},
    {"gif-webp-tiff-bmp/tiff/rgb32f_bw.tiff", "libtiff's RGBA reader has no floating-point samples"},
    {"gif-webp-tiff-bmp/tiff/12bit.cropped.tif", "libtiff's RGBA reader has no 12-bit samples"},
};

TEST(ImageCorpus, EveryFileIsHandledAsItsProjectExpects)
{
    std::size_t files = 0;
    // Each of the three corpus folders is walked in full, and every file whose leading bytes
    // detectFormat recognises is decoded.
    for (const char* name : {"jpeg", "png", "gif-webp-tiff-bmp"}) {
        const auto folder = corpusFolder(name);
        // GTEST_SKIP returns from the test, so a missing folder skips every folder, including
        // those already checked.
        if (!folder)
            GTEST_SKIP() << "corpus not present";
        // "MUST FAIL or …" files may also open leniently; only a plain MUST FAIL must fail.
        const std::set<std::string> failing = markedInCorpus(*folder, "MUST FAIL:");
        const std::set<std::string> lenient = markedInCorpus(*folder, "MUST FAIL");
        for (const auto& item : fs::recursive_directory_iterator(*folder)) {
            const std::string file = fs::relative(item.path(), *folder).string();
            // Files that detectFormat does not recognise are left out of the count and are never
            // decoded.
            if (!item.is_regular_file() || !detectFormat(readWholeFile(item.path())))
                continue; // READMEs, licences, checksums
            ++files;
            std::string outcome = "decoded";
            try {
                // The whole file is read a second time here rather than reusing the buffer that
                // was passed to detectFormat.
                const Image image = decode(readWholeFile(item.path()));
                EXPECT_FALSE(image.frames.empty()) << file;
                for (const Frame& frame : image.frames)
                    EXPECT_GE(frame.pixels.size(), image.rowBytes() * static_cast<std::size_t>(image.height)) << file;
            } catch (const Error& error) {
                outcome = error.what();
            }
            // Listed disagreements are skipped only after decoding, so those files must still end
            // in an Error rather than a crash.
            if (kKnownDisagreements.contains(std::string(name) + "/" + file))
                continue;
            // A file matched by both marks counts as failing, because the stricter set is checked
            // first; a file matched only by the looser mark is not checked either way.
            if (failing.contains(file)) {
                EXPECT_NE(outcome, "decoded") << name << "/" << file << " should fail";
            } else if (!lenient.contains(file)) {
                EXPECT_EQ(outcome, "decoded") << name << "/" << file;
            }
        }
    }
    // More than 300 files must be seen, so an almost empty corpus cannot pass unnoticed.
    EXPECT_GT(files, 300u);
}

} // namespace
} // namespace compactra::image
