#include "PdfChecks.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"
#include "pdf/ImagePagePdfWriter.h"
#include "pdf/PageSpill.h"

#include <gtest/gtest.h>

#include <regex>

namespace compactra::pdf {
namespace {

namespace fs = std::filesystem;
using compactra::testing::outputOf;
using compactra::testing::quoted;

RasterPage pageOf(double width, double height, bool grey)
{
    RasterPage page{.source = {width, height}, .pixelWidth = scaledPixels(width), .pixelHeight = scaledPixels(height)};
    image::Image picture = testing::gradientPicture(page.pixelWidth, page.pixelHeight);
    if (grey) {
        auto& pixels = picture.frames[0].pixels;
        for (std::size_t i = 0; i < pixels.size() / 3; ++i)
            pixels[i] = pixels[i * 3];
        pixels.resize(pixels.size() / 3);
        picture.colorType = image::ColorType::Grey;
        page.components = 1;
    }
    page.jpeg = image::encodeJpeg(picture, {.quality = 80, .keepGrey = true});
    return page;
}

class ImagePagePdfWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::havePdfTools())
            GTEST_SKIP() << "qpdf or poppler-utils missing";
        m_dir = testing::scratchFolder("pdfwriter");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

// What the readers see: the header, the cross-reference stream, the catalog, the
// /ID, no /Info, and each page 1.5 × its source with its JPEG unchanged.
TEST_F(ImagePagePdfWriterTest, ReadersSeeTheDocumentAsPromised)
{
    const std::vector<RasterPage> pages = {pageOf(595.5, 842, false), pageOf(100, 50, true)};
    const std::vector<std::byte> bytes = writeImagePagePdf(pages);
    const fs::path file = m_dir / "out.pdf";
    writeFileAtomically(file, bytes);

    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(text.substr(0, 9), "%PDF-1.5\n");
    // The content streams are deflated: the drawing operators are not readable.
    EXPECT_EQ(text.find("Do Q"), std::string::npos);

    int status = -1;
    const std::string check = outputOf("qpdf --check " + quoted(file) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

    const std::string trailer = outputOf("qpdf --show-object=trailer " + quoted(file));
    EXPECT_NE(trailer.find("/Type /XRef"), std::string::npos) << trailer;
    EXPECT_NE(trailer.find("/ID ["), std::string::npos) << trailer;
    EXPECT_EQ(trailer.find("/Info"), std::string::npos) << trailer;

    const std::string expanded = outputOf("qpdf --qdf --object-streams=disable " + quoted(file) + " -");
    EXPECT_TRUE(std::regex_search(expanded, std::regex(R"(/PageMode /UseNone\s+/Pages \d+ 0 R\s+/Type /Catalog\s+/Version /1\.7)")))
        << expanded.substr(0, 2000);

    const std::string info = outputOf("pdfinfo -f 1 -l 2 " + quoted(file));
    EXPECT_NE(info.find("Page    1 size:  893.25 x 1263 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  150 x 75 pts"), std::string::npos) << info;

    const std::string list = outputOf("pdfimages -list " + quoted(file));
    EXPECT_TRUE(std::regex_search(list, std::regex(R"(\n\s+1\s+0 image\s+893\s+1263\s+rgb\s+3\s+8\s+jpeg)"))) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex(R"(\n\s+2\s+1 image\s+150\s+75\s+gray\s+1\s+8\s+jpeg)"))) << list;

    // Embedded as they are: the pictures come out byte for byte.
    outputOf("pdfimages -j " + quoted(file) + " " + quoted(m_dir / "picture"));
    EXPECT_EQ(readWholeFile(m_dir / "picture-000.jpg"), pages[0].jpeg);
    EXPECT_EQ(readWholeFile(m_dir / "picture-001.jpg"), pages[1].jpeg);
}

TEST_F(ImagePagePdfWriterTest, SamePagesGiveTheSameBytes)
{
    const std::vector<RasterPage> pages = {pageOf(200, 100, false)};
    EXPECT_EQ(writeImagePagePdf(pages), writeImagePagePdf(pages));
}

// Pages kept in the scratch file as they arrive, in any order and with gaps where a
// page rendered to nothing, are written a page at a time into the very bytes the
// whole document in memory gives.
TEST_F(ImagePagePdfWriterTest, PagesWrittenFromTheSpillGiveTheSameBytesAsFromMemory)
{
    const std::vector<RasterPage> pages = {pageOf(300, 200, false), pageOf(100, 50, true), pageOf(120, 240, false)};
    PageSpill spill(m_dir);
    spill.put(4, pages[2]);
    spill.put(0, pages[0]);
    spill.put(2, pages[1]);

    const std::vector<RasterPage> layouts = spill.layouts();
    ASSERT_EQ(layouts.size(), 3u);
    std::vector<std::size_t> asked;
    std::vector<std::byte> written;
    const std::int64_t length = writeImagePagePdf(
        layouts,
        [&](std::size_t index) {
            asked.push_back(index);
            return spill.picture(index);
        },
        [&](const char* bytes, std::size_t count) {
            const auto* begin = reinterpret_cast<const std::byte*>(bytes);
            written.insert(written.end(), begin, begin + count);
        });
    EXPECT_EQ(written, writeImagePagePdf(pages));
    EXPECT_EQ(length, static_cast<std::int64_t>(written.size()));
    // Each picture is read once: no page is held or read twice.
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(layouts[1].jpeg.empty());
    EXPECT_EQ(layouts[1].components, 1);
}

// A picture that cannot be had fails the write instead of leaving a page without it.
TEST_F(ImagePagePdfWriterTest, APictureThatCannotBeReadFailsTheWrite)
{
    const std::vector<RasterPage> pages = {pageOf(300, 200, false), pageOf(100, 50, true)};
    std::vector<RasterPage> layouts = pages;
    for (RasterPage& layout : layouts)
        layout.jpeg.clear();
    try {
        writeImagePagePdf(
            layouts,
            [&](std::size_t index) -> std::string {
                if (index == 1)
                    throw Error(ErrorKind::Io, "the disk is gone");
                return {reinterpret_cast<const char*>(pages[0].jpeg.data()), pages[0].jpeg.size()};
            },
            [](const char*, std::size_t) {});
        FAIL() << "written without its second picture";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "the disk is gone");
    }
}

} // namespace
} // namespace compactra::pdf
