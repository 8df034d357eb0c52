#include "PdfChecks.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"
#include "pdf/ImagePagePdfWriter.h"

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

} // namespace
} // namespace compactra::pdf
