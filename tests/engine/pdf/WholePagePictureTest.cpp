#include "Pdfs.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/ProgressSink.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "pdf/RenderWorkers.h"
#include "pdf/WholePagePicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace compactra::pdf {
namespace {

namespace fs = std::filesystem;

std::string jpegOf(const image::Image& picture)
{
    const std::vector<std::byte> bytes = image::encodeJpeg(picture, {.quality = 95, .keepGrey = true});
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string streamObject(const std::string& dictionary, const std::string& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct ScanPage {
    std::string content = "q 200 0 0 100 0 0 cm /Im0 Do Q";
    std::string page = "/MediaBox [0 0 200 100]"; // more of the page's dictionary
    std::string picture = "/Type /XObject /Subtype /Image /Width 700 /Height 350 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    std::string jpeg;
};

// One page per entry: objects 3 + 3i (page), 4 + 3i (content), 5 + 3i (picture).
void writeScanPdf(const fs::path& path, const std::vector<ScanPage>& pages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t page = 3 + 3 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R " + pages[i].page + " /Contents " + std::to_string(page + 1)
                          + " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        objects.push_back(streamObject("", pages[i].content));
        objects.push_back(streamObject(pages[i].picture, pages[i].jpeg));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    testing::writeRawPdf(path, objects);
}

class WholePagePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("wholepage");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

// Only a page that is its one opaque picture, upright over the whole page and
// nothing else, is taken for a scan; anything a renderer would draw differently
// is left to the renderer.
TEST_F(WholePagePictureTest, OnlyAPageThatIsItsPictureIsTakenForAScan)
{
    const std::string rgb = jpegOf(testing::squaresPicture(700, 350, 10));
    const std::string grey = jpegOf(testing::squaresPicture(700, 350, 10, true));
    const ScanPage plain{.jpeg = rgb};
    const struct {
        const char* name;
        ScanPage page;
        int expectedComponents; // 0: not a scan
    } cases[] = {
        {"the picture over the page", plain, 3},
        {"without q and Q", {.content = "200 0 0 100 0 0 cm\n/Im0 Do", .jpeg = rgb}, 3},
        {"centred a twentieth of a point in", {.content = "q\n199.9 0 0 100 0.05 0 cm\n/Im0 Do\nQ", .jpeg = rgb}, 3},
        {"grey", {.picture = "/Subtype /Image /Width 700 /Height 350 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/DCTDecode]", .jpeg = grey}, 1},
        {"a point in from the left", {.content = "q 199 0 0 100 1 0 cm /Im0 Do Q", .jpeg = rgb}, 0},
        {"mirrored", {.content = "q -200 0 0 100 200 0 cm /Im0 Do Q", .jpeg = rgb}, 0},
        {"something drawn after it", {.content = "q 200 0 0 100 0 0 cm /Im0 Do Q 0 0 m 10 10 l S", .jpeg = rgb}, 0},
        {"drawn through a nested state", {.content = "q 1 0 0 1 0 0 cm q 200 0 0 100 0 0 cm /Im0 Do Q Q", .jpeg = rgb}, 0},
        {"turned", {.page = "/MediaBox [0 0 200 100] /Rotate 90", .jpeg = rgb}, 0},
        {"with an annotation", {.page = "/MediaBox [0 0 200 100] /Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] >>]", .jpeg = rgb}, 0},
        {"cropped", {.page = "/MediaBox [0 0 200 100] /CropBox [0 0 150 100]", .jpeg = rgb}, 0},
        {"with a soft mask", {.picture = plain.picture + " /SMask 4 0 R", .jpeg = rgb}, 0},
        {"with a decode array", {.picture = plain.picture + " /Decode [1 0 1 0 1 0]", .jpeg = rgb}, 0},
        {"in CMYK", {.picture = "/Subtype /Image /Width 700 /Height 350 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode", .jpeg = rgb}, 0},
        {"deflated, not a JPEG", {.picture = "/Subtype /Image /Width 700 /Height 350 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", .jpeg = rgb}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path document = m_dir / "scan.pdf";
        writeScanPdf(document, {c.page});
        const WholePagePictures pictures(document, 1);
        const std::optional<WholePagePicture> found = pictures.find(0, 200, 100);
        if (c.expectedComponents == 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->components, c.expectedComponents);
        EXPECT_EQ(found->width, 700);
        EXPECT_EQ(found->height, 350);
        EXPECT_EQ(found->jpeg, c.page.jpeg);
    }
}

// The page must be the size the renderer measures, and the document the page
// count it counts: otherwise the pages may not be the ones the renderer means.
TEST_F(WholePagePictureTest, APageOfAnotherSizeOrCountIsNotTaken)
{
    const fs::path document = m_dir / "scan.pdf";
    writeScanPdf(document, {{.jpeg = jpegOf(testing::squaresPicture(700, 350, 10))}});
    EXPECT_TRUE(WholePagePictures(document, 1).find(0, 200, 100));
    EXPECT_FALSE(WholePagePictures(document, 1).find(0, 201, 100));
    EXPECT_FALSE(WholePagePictures(document, 2).find(0, 200, 100));
    EXPECT_FALSE(WholePagePictures(document, 1).find(1, 200, 100));
    EXPECT_FALSE(WholePagePictures(m_dir / "absent.pdf", 1).find(0, 200, 100));
}

// What the worker makes of a scanned page looks as the renderer draws it. Page 1
// is a scan; page 2 draws the same picture through a nested state, which the
// renderer draws. Measure: over every sample of the two pictures, the mean
// absolute difference is at most 4 of 255 and at most 0.5 % of samples differ by
// more than 24. (Both are JPEGs at quality 80; this page measures 2.9 and 0.01 %,
// while shrinking nearest-neighbour gives 8.5 and 3.9 %, and bilinear from the
// full-size picture without the DCT scaling 6.6 and 1.3 %.)
TEST_F(WholePagePictureTest, AScanLooksAsTheRendererDrawsIt)
{
    const std::string jpeg = jpegOf(testing::squaresPicture(700, 350, 10));
    const fs::path document = m_dir / "scan.pdf";
    writeScanPdf(document, {{.jpeg = jpeg}, {.content = "q 1 0 0 1 0 0 cm q 200 0 0 100 0 0 cm /Im0 Do Q Q", .jpeg = jpeg}});

    std::vector<std::optional<RasterPage>> pages(2);
    renderInWorkers(document, 80, {.processes = 1}, ProgressSink::none(),
                    [&](int page, std::optional<RasterPage> raster, std::size_t, std::size_t) { pages.at(page) = std::move(raster); });
    ASSERT_TRUE(pages[0] && pages[1]);
    // Page 1 came by the scan's way, not the renderer's.
    const std::optional<RasterPage> direct = rasteriseWholePagePicture({.jpeg = jpeg, .width = 700, .height = 350}, {200, 100}, 80);
    ASSERT_TRUE(direct);
    EXPECT_EQ(pages[0]->jpeg, direct->jpeg);
    EXPECT_NE(pages[0]->jpeg, pages[1]->jpeg);

    const image::Image scan = image::decode(pages[0]->jpeg);
    const image::Image drawn = image::decode(pages[1]->jpeg);
    ASSERT_EQ(scan.width, 300);
    ASSERT_EQ(scan.height, 150);
    ASSERT_EQ(drawn.width, 300);
    ASSERT_EQ(drawn.height, 150);
    const std::vector<std::uint8_t>& a = scan.frames[0].pixels;
    const std::vector<std::uint8_t>& b = drawn.frames[0].pixels;
    ASSERT_EQ(a.size(), b.size());
    double total = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(int{a[i]} - int{b[i]});
        total += difference;
        far += difference > 24 ? 1 : 0;
    }
    const double mean = total / static_cast<double>(a.size());
    EXPECT_LE(mean, 4.0);
    EXPECT_LE(far, a.size() / 200);
}

// A picture the scan's way cannot draw faithfully goes to the renderer.
TEST_F(WholePagePictureTest, APictureTheScanWayCannotDrawIsLeftToTheRenderer)
{
    const std::string rgb = jpegOf(testing::squaresPicture(700, 350, 10));
    const struct {
        const char* name;
        WholePagePicture picture;
    } cases[] = {
        {"smaller than the page's pixels", {.jpeg = jpegOf(testing::squaresPicture(290, 150, 10)), .width = 290, .height = 150}},
        {"its header another size than its dictionary", {.jpeg = rgb, .width = 700, .height = 351}},
        {"grey by its dictionary, colour by its data", {.jpeg = rgb, .width = 700, .height = 350, .components = 1}},
        {"no JPEG at all", {.jpeg = std::string(5000, 'x'), .width = 700, .height = 350}},
        {"cut short", {.jpeg = rgb.substr(0, 300), .width = 700, .height = 350}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(rasteriseWholePagePicture(c.picture, {200, 100}, 80));
    }
}

} // namespace
} // namespace compactra::pdf
