/*
 * Runs the picture-rewriting jobs on documents built object by object with qpdf, and reads every
 * result back with qpdf and poppler. The Fixture class assembles pages, JPEG and Flate pictures,
 * and forms. The PdfPicturesTest fixture runs rewriteKeepingText into a file descriptor and
 * requires the copy to pass qpdf --check. The copies are compared through pdfimages -list,
 * pdftotext and pdfinfo, against expected picture sizes and against the input's text. The last
 * tests cover copyForDrawing and the sizing helpers eighthsKeeping, pictureTarget and
 * keepsPicture.
 */
#include "PdfChecks.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "image/JpegEncoder.h"
#include "pdf/PdfPictures.h"
#include "pdf/RenderWorkers.h"
#include "image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <sstream>
#include <unistd.h>
#include <zlib.h>

namespace compactra::pdf {
namespace {

namespace fs = std::filesystem;
using compactra::testing::outputOf;
using compactra::testing::quoted;

std::string asString(const std::vector<std::byte>& bytes)
{
    // Copies the bytes as they are, so binary JPEG data passes unchanged into qpdf's string-based
    // stream API.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string photoJpeg(int width, int height, int quality = 95)
{
    // Gradient pixels encoded at the given quality; with the default 95 they give a large JPEG
    // that the job has room to shrink.
    return asString(image::encodeJpeg(testing::gradientPicture(width, height), {.quality = quality}));
}

// A four-component JPEG as a prepress program writes it.
std::string cmykJpeg(int width, int height)
{
    // Built directly on libjpeg, with four input components in JCS_CMYK.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself and updates buffer and size, which is why
    // the buffer is released with std::free after the bytes are copied out.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            // Cyan ramps across the width, magenta down the height, and yellow and black stay at
            // 40 and 10. With width 800, x 400 gives 127.
            row[x * 4] = static_cast<unsigned char>(x * 255 / width);
            // next_scanline is the index of the row about to be written, so it serves as y here.
            row[x * 4 + 1] = static_cast<unsigned char>(info.next_scanline * 255 / height);
            row[x * 4 + 2] = 40;
            row[x * 4 + 3] = 10;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes must be copied before the compressor is destroyed and the buffer freed.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

std::string deflated(const std::string& data)
{
    // compressBound is the largest size level-9 deflate can produce; compress2 then shrinks size
    // to the real length, which resize keeps. compress2's return code is not checked.
    uLongf size = compressBound(data.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    packed.resize(size);
    return packed;
}

// Samples of a smooth picture, `components` per pixel, as a Flate image holds them.
std::string samples(int width, int height, int components)
{
    std::string rows;
    rows.reserve(std::size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                rows.push_back(static_cast<char>((x * 255 / width + y * 255 / height * c) & 0xFF));
    return rows;
}

// A document assembled object by object: text in Helvetica and pictures placed by
// the content streams the test writes.
class Fixture {
public:
    // Every page shares the one Helvetica font object made here, under the name /F1.
    Fixture()
    {
        m_pdf.emptyPDF();
        m_font = m_pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    }

    QPDFObjectHandle jpegPicture(const std::string& jpeg, int width, int height, const char* space)
    {
        // The JPEG goes in as the stream's encoded data, with /DCTDecode stated, so the size and
        // color space the caller passes must match the JPEG itself.
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&m_pdf, jpeg);
        stream.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width)
                                                   + " /Height " + std::to_string(height) + " /ColorSpace " + space
                                                   + " /BitsPerComponent 8 /Filter /DCTDecode >>"));
        return stream;
    }

    QPDFObjectHandle flatePicture(int width, int height, int components)
    {
        // One component is declared /DeviceGray and any other count /DeviceRGB; the samples are
        // deflated here and marked /FlateDecode.
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&m_pdf, deflated(samples(width, height, components)));
        stream.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height)
            + " /ColorSpace " + (components == 1 ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8 /Filter /FlateDecode >>"));
        return stream;
    }

    QPDFObjectHandle form(const std::string& content, QPDFObjectHandle xobjects)
    {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&m_pdf, content);
        // The form's box spans 0 to 1000 in its own space, and its resources hold only XObjects,
        // so its content can draw pictures but not text.
        QPDFObjectHandle dictionary = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] >>");
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        dictionary.replaceKey("/Resources", resources);
        stream.replaceDict(dictionary);
        return stream;
    }

    // A US Letter page: its text at the top, then `drawing`, with `xobjects` as its resources.
    void page(const std::string& text, const std::string& drawing, QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary())
    {
        // US Letter is 612 x 792 points, which at 1.5 pixels a point renders as 918 x 1188 pixels.
        QPDFObjectHandle page = m_pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", m_font);
        resources.replaceKey("/Font", fonts);
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        // The text comes first and is drawn at 72, 740, so pdftotext finds it whatever the drawing
        // does.
        const std::string content = "BT /F1 12 Tf 72 740 Td (" + text + ") Tj ET\n" + drawing;
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&m_pdf, content));
        // With false, addPage appends the page after those already added, so pages keep the order
        // of the calls.
        QPDFPageDocumentHelper(m_pdf).addPage(QPDFPageObjectHelper(page), false);
    }

    void write(const fs::path& path)
    {
        QPDFWriter writer(m_pdf, path.c_str());
        writer.write();
    }

    QPDF& pdf() { return m_pdf; }

private:
    QPDF m_pdf;
    QPDFObjectHandle m_font;
};

// Builds a direct dictionary from name and object pairs; a repeated name keeps the last object
// given.
QPDFObjectHandle names(std::initializer_list<std::pair<std::string, QPDFObjectHandle>> entries)
{
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
    for (const auto& [name, object] : entries)
        dictionary.replaceKey(name, object);
    return dictionary;
}

// One row of `pdfimages -list`, as the independent reader sees a picture.
struct Listed {
    int page = 0;
    std::string type;
    int width = 0;
    int height = 0;
    std::string color;
    std::string encoding;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print a mismatched row readably in EXPECT_EQ failures.
std::ostream& operator<<(std::ostream& out, const Listed& row)
{
    return out << "{" << row.page << " " << row.type << " " << row.width << "x" << row.height << " " << row.color << " "
               << row.encoding << "}";
}

std::vector<Listed> listedPictures(const fs::path& file)
{
    // pdfimages -list starts with a line of column names and a line of dashes, and the two getline
    // calls skip both.
    std::istringstream lines(outputOf("pdfimages -list " + quoted(file)));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<Listed> rows;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Listed row;
        int number = 0, components = 0, bits = 0;
        // Fields follow the list's columns: page, num, type, width, height, color, comp, bpc, enc.
        // The count, components and bits are read only to step past them, and later columns are
        // ignored. The enc column shows jpeg for DCT data and image for raw or Flate samples.
        fields >> row.page >> number >> row.type >> row.width >> row.height >> row.color >> components >> bits >> row.encoding;
        rows.push_back(row);
    }
    return rows;
}

// Claims to be cancelled from the start and drops every report, so a job that checks it must stop
// with ErrorKind::Cancelled.
class CancelledSink : public ProgressSink {
public:
    void report(std::int64_t, std::int64_t) override {}
    bool cancelled() const override { return true; }
};

class PdfPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // pdftotext is needed as well as the tools havePdfTools checks, because every comparison
        // reads the text back.
        if (!testing::havePdfTools() || std::system("command -v pdftotext >/dev/null") != 0)
            GTEST_SKIP() << "qpdf or poppler-utils missing";
        m_dir = testing::scratchFolder("pdfpictures");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The copy of `input` written by the job, checked by qpdf.
    fs::path rewritten(const fs::path& input, KeepTextOptions options = {}, const std::string& name = "out.pdf")
    {
        const fs::path output = m_dir / name;
        // Opened with mode 0600 and truncated, so each case overwrites the last copy.
        const int fd = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        try {
            rewriteKeepingText(input, fd, options);
        } catch (...) {
            close(fd);
            throw;
        }
        close(fd);
        int status = -1;
        // A failed check is reported but does not stop the test; the output path is returned
        // either way.
        const std::string check = outputOf("qpdf --check " + quoted(output) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        return output;
    }

    // -layout keeps the text's columns and "-" sends it to standard output, so the text of input
    // and copy compare as plain strings.
    std::string text(const fs::path& file) { return outputOf("pdftotext -layout " + quoted(file) + " -"); }

    fs::path m_dir;
};

// Each fixture through the job, the copy read by poppler: the pictures it lists
// (size and encoding) and the text it extracts, which must be the input's.
TEST_F(PdfPicturesTest, PicturesTakeTheSizeTheirPagesShowThemAt)
{
    struct Case {
        std::string name;
        std::function<void(Fixture&)> build;
        std::vector<Listed> expected;
    };
    const std::vector<Case> cases = {
        {"photo shown small: 2 x 1.5 inches at 150 ppi",
         [](Fixture& f) {
             // 144 x 108 points is 2 x 1.5 inches; at the default 150 ppi that gives 300 x 225
             // pixels out of the stored 1600 x 1200.
             f.page("A report", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB")}}));
         },
         {{1, "image", 300, 225, "rgb", "jpeg"}}},
        {"rotated placement: the picture's own sides count",
         [](Fixture& f) {
             // The matrix maps the picture's width onto the vector (0, 144) and its height onto
             // (-108, 0). The sides still measure 144 and 108 points, so the target stays 300 x
             // 225 even though the page shows it 108 wide.
             f.page("Turned", "q 0 144 -108 0 300 300 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB")}}));
         },
         {{1, "image", 300, 225, "rgb", "jpeg"}}},
        {"one picture placed small, large, small: the larger placement wins",
         [](Fixture& f) {
             // One object is shared by three pages, so it is resized once, to its largest
             // placement: 288 x 216 points is 4 x 3 inches, or 600 x 450 pixels. Every page then
             // lists that size.
             QPDFObjectHandle shared = f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB");
             f.page("Small", "q 72 0 0 54 72 500 cm /Im0 Do Q", names({{"/Im0", shared}}));
             f.page("Large", "q 288 0 0 216 72 300 cm /Im0 Do Q", names({{"/Im0", shared}}));
             f.page("Small again", "q 72 0 0 54 72 500 cm /Im0 Do Q", names({{"/Im0", shared}}));
         },
         {{1, "image", 600, 450, "rgb", "jpeg"}, {2, "image", 600, 450, "rgb", "jpeg"}, {3, "image", 600, 450, "rgb", "jpeg"}}},
        {"placed through a form with its own matrix",
         [](Fixture& f) {
             QPDFObjectHandle picture = f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB");
             QPDFObjectHandle form = f.form("q 100 0 0 75 0 0 cm /P Do Q", names({{"/P", picture}}));
             form.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse("[2 0 0 2 0 0]"));
             // The form draws the picture at 100 x 75, its /Matrix doubles that to 200 x 150, and
             // the page's 0.72 scale gives 144 x 108 points. That is the same 300 x 225 as a
             // direct placement.
             f.page("Form", "q 0.72 0 0 0.72 72 400 cm /Fm0 Do Q", names({{"/Fm0", form}}));
         },
         {{1, "image", 300, 225, "rgb", "jpeg"}}},
        {"grey Flate picture becomes a one-component JPEG",
         [](Fixture& f) {
             // 144 points is 2 inches, or 300 pixels a side; the one-component Flate samples come
             // out as a grey JPEG.
             f.page("Grey", "q 144 0 0 144 72 400 cm /Im0 Do Q", names({{"/Im0", f.flatePicture(1000, 1000, 1)}}));
         },
         {{1, "image", 300, 300, "gray", "jpeg"}}},
        {"picture with a soft mask: the mask stays as it is",
         [](Fixture& f) {
             QPDFObjectHandle picture = f.flatePicture(800, 800, 3);
             // Shown at 72 points, one inch, the picture drops from 800 to 150 pixels a side. Its
             // mask is listed separately, still 800 x 800 and unencoded, because it is left as it
             // is.
             picture.getDict().replaceKey("/SMask", f.flatePicture(800, 800, 1));
             f.page("Masked", "q 72 0 0 72 72 400 cm /Im0 Do Q", names({{"/Im0", picture}}));
         },
         {{1, "image", 150, 150, "rgb", "jpeg"}, {1, "smask", 800, 800, "gray", "image"}}},
        {"CMYK JPEG left alone",
         [](Fixture& f) {
             // CMYK is left untouched even though 144 points would ask for 300 pixels.
             f.page("Print", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(cmykJpeg(800, 600), 800, 600, "/DeviceCMYK")}}));
         },
         {{1, "image", 800, 600, "cmyk", "jpeg"}}},
        {"inline picture left in the content stream",
         [](Fixture& f) {
             // 4 x 4 one-byte grey samples are exactly the 16 characters between ID and EI; inline
             // data is never rewritten, so pdfimages lists it raw.
             f.page("Inline", "q 100 0 0 100 72 400 cm BI /W 4 /H 4 /CS /G /BPC 8 ID\n0123456789abcdef\nEI Q");
         },
         {{1, "image", 4, 4, "gray", "image"}}},
        {"picture drawn by a pattern: its size there is unknown, so it stays",
         [](Fixture& f) {
             QPDFObjectHandle picture = f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB");
             f.page("Pattern", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", picture}}));
             QPDFObjectHandle pattern = f.form("q 1000 0 0 1000 0 0 cm /P Do Q", names({{"/P", picture}}));
             pattern.getDict().replaceKey("/PatternType", QPDFObjectHandle::newInteger(1));
             // The pattern is attached after f.page by reaching into the first page's resources.
             // The picture is drawn both there and directly, so its largest size cannot be known
             // and it stays 1600 x 1200.
             QPDFObjectHandle(f.pdf().getAllPages()[0]).getKey("/Resources").replaceKey("/Pattern", names({{"/Pa0", pattern}}));
         },
         {{1, "image", 1600, 1200, "rgb", "jpeg"}}},
        {"page without pictures", [](Fixture& f) { f.page("Only words here", "0 0 1 rg 72 72 100 100 re f"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        c.build(fixture);
        const fs::path input = m_dir / "in.pdf";
        fixture.write(input);
        const fs::path output = rewritten(input);
        EXPECT_EQ(listedPictures(output), c.expected);
        // Beyond the listed pictures, each copy must keep the input's extracted text and page
        // count.
        EXPECT_EQ(text(output), text(input));
        EXPECT_EQ(outputOf("pdfinfo " + quoted(output) + " | grep Pages"), outputOf("pdfinfo " + quoted(input) + " | grep Pages"));
    }
}

// A picture the writer's JPEG would not make smaller keeps its bytes.
TEST_F(PdfPicturesTest, PictureThatWouldGrowKeepsItsBytes)
{
    Fixture fixture;
    // Already at the placement's size and at a lower quality than the job's.
    const std::string small = asString(image::encodeJpeg(testing::gradientPicture(300, 225),
                                                         {.quality = 20, .halfChroma = true, .optimizeCoding = true}));
    fixture.page("Small", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", fixture.jpegPicture(small, 300, 225, "/DeviceRGB")}}));
    fixture.write(m_dir / "in.pdf");
    const fs::path output = rewritten(m_dir / "in.pdf");
    QPDF copy;
    copy.processFile(output.c_str());
    QPDFObjectHandle picture = QPDFObjectHandle(copy.getAllPages()[0]).getKey("/Resources").getKey("/XObject").getKey("/Im0");
    // getRawStreamData returns the stream's bytes still encoded, so an equal size means the
    // original JPEG was kept rather than re-encoded.
    EXPECT_EQ(picture.getRawStreamData()->getSize(), small.size());
}

// Both cores on the pictures, and the same bytes whatever the thread count.
TEST_F(PdfPicturesTest, SameBytesAtAnyThreadCount)
{
    Fixture fixture;
    // Five pages, each with its own picture, widths 900 to 904, shown 100 to 180 points wide.
    // Every picture then gets a different target, and an ordering fault across threads would
    // change the bytes.
    for (int i = 0; i < 5; ++i)
        fixture.page("Page " + std::to_string(i), "q " + std::to_string(100 + 20 * i) + " 0 0 100 72 400 cm /Im0 Do Q",
                     names({{"/Im0", fixture.jpegPicture(photoJpeg(900 + i, 700), 900 + i, 700, "/DeviceRGB")}}));
    fixture.write(m_dir / "in.pdf");
    const std::string one = readWholeFileAsString(rewritten(m_dir / "in.pdf", {.threads = 1}, "1.pdf"));
    // Seven threads exceeds the five pictures, which covers idle workers too.
    for (const unsigned threads : {2u, 3u, 7u})
        EXPECT_EQ(readWholeFileAsString(rewritten(m_dir / "in.pdf", {.threads = threads}, std::to_string(threads) + ".pdf")), one)
            << threads << " threads";
}

// Copies at several settings from one walk and one decode: each takes its pictures
// to the pixels per inch asked, the text stays, and neither the thread count nor
// whether the decoded pictures could be kept between copies changes a byte.
TEST_F(PdfPicturesTest, CopiesAtSeveralSettingsFromOneDecode)
{
    Fixture fixture;
    QPDFObjectHandle photo = fixture.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB");
    fixture.page("A report", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", photo}}));
    fixture.page("Its figure", "q 288 0 0 288 72 300 cm /Im1 Do Q",
                 names({{"/Im1", fixture.jpegPicture(photoJpeg(800, 800), 800, 800, "/DeviceRGB")}}));
    fixture.write(m_dir / "in.pdf");

    const auto copy = [&](KeepTextCopier& copier, int quality, double pixelsPerInch, const std::string& name) {
        const fs::path output = m_dir / name;
        const int fd = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // Each write reads the already-walked document, so both pages must be counted and
        // rewritten for every setting.
        const KeepTextReport report = copier.write(fd, quality, pixelsPerInch);
        close(fd);
        EXPECT_EQ(report.pages, 2u);
        EXPECT_EQ(report.rewritten, 2u);
        EXPECT_EQ(text(output), text(m_dir / "in.pdf"));
        return output;
    };
    const struct {
        int quality;
        double pixelsPerInch;
        std::vector<Listed> pictures;
    } settings[] = {
        {85, 300, {{1, "image", 600, 450, "rgb", "jpeg"}, {2, "image", 800, 800, "rgb", "jpeg"}}},
        {60, 150, {{1, "image", 300, 225, "rgb", "jpeg"}, {2, "image", 600, 600, "rgb", "jpeg"}}},
        {30, 72, {{1, "image", 144, 108, "rgb", "jpeg"}, {2, "image", 288, 288, "rgb", "jpeg"}}},
    };
    KeepTextCopier kept(m_dir / "in.pdf", {.threads = 3}, 300);
    // 3.6 MiB leaves the kept pictures 1.8 MiB: the photo's 0.81 MB at 300 ppi, and
    // not the figure's 1.92 MB, which is decoded again for every copy.
    KeepTextCopier tight(m_dir / "in.pdf", {.threads = 1, .memory = (std::uint64_t{36} << 20) / 10}, 300);
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.pixelsPerInch);
        const fs::path one = copy(kept, setting.quality, setting.pixelsPerInch, "kept.pdf");
        EXPECT_EQ(listedPictures(one), setting.pictures);
        const fs::path other = copy(tight, setting.quality, setting.pixelsPerInch, "tight.pdf");
        // The copier on one thread and a tight memory budget must produce exactly the bytes of the
        // roomy three-thread copier.
        EXPECT_EQ(readWholeFileAsString(other), readWholeFileAsString(one));
    }
}

// What a hostile or damaged document must give: a clear failure of the stated
// kind, never a crash, a hang or a copy presented as sound.
TEST_F(PdfPicturesTest, HostileDocumentsFailClearly)
{
    struct Case {
        std::string name;
        std::function<void(Fixture&)> build;
        KeepTextOptions options;
        ErrorKind kind;
    };
    const CancelledSink cancelled;
    const std::vector<Case> cases = {
        {"picture that inflates far past its stated size",
         [](Fixture& f) {
             QPDFObjectHandle picture = f.flatePicture(16, 16, 1);
             // The picture states 16 x 16 one-byte samples, 256 bytes, but its data inflates to 4
             // MiB of zeros. The decoded length parameters are set to null so no predictor
             // applies.
             picture.replaceStreamData(deflated(std::string(std::size_t{4} << 20, '\0')), QPDFObjectHandle::newName("/FlateDecode"),
                                       QPDFObjectHandle::newNull());
             f.page("Bomb", "q 10 0 0 10 72 400 cm /Im0 Do Q", names({{"/Im0", picture}}));
         },
         {},
         ErrorKind::LimitExceeded},
        {"forms each drawing the next ten times, six deep",
         [](Fixture& f) {
             QPDFObjectHandle inner = f.form("0 0 1 1 re f", QPDFObjectHandle::newDictionary());
             for (int level = 0; level < 6; ++level) {
                 std::string drawing;
                 for (int i = 0; i < 10; ++i)
                     drawing += "/F Do\n";
                 // Each level draws the one below ten times, so the top form reaches the innermost
                 // one 10^6 times.
                 inner = f.form(drawing, names({{"/F", inner}}));
             }
             f.page("Nested", "/Top Do", names({{"/Top", inner}}));
         },
         {},
         ErrorKind::LimitExceeded},
        {"picture larger than the memory allowed",
         [](Fixture& f) {
             f.page("Big", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB")}}));
         },
         {.memory = 64 << 10},
         ErrorKind::LimitExceeded},
        {"cancelled",
         [](Fixture& f) {
             f.page("Any", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(photoJpeg(400, 300), 400, 300, "/DeviceRGB")}}));
         },
         {.progress = &cancelled},
         ErrorKind::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        c.build(fixture);
        fixture.write(m_dir / "in.pdf");
        try {
            rewritten(m_dir / "in.pdf", c.options);
            // ADD_FAILURE does not abort, so the remaining cases still run when one of them is
            // accepted.
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
    }
}

// A form that draws itself is walked once; its picture stays, the page survives.
TEST_F(PdfPicturesTest, FormDrawingItselfLeavesItsPictureAlone)
{
    Fixture fixture;
    QPDFObjectHandle picture = fixture.jpegPicture(photoJpeg(1600, 1200), 1600, 1200, "/DeviceRGB");
    QPDFObjectHandle form = fixture.form("q 100 0 0 75 0 0 cm /P Do Q /Self Do", names({{"/P", picture}}));
    // The form's own XObject resources name the form itself as /Self, so walking its content
    // reaches it again.
    form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Self", form);
    fixture.page("Loop", "/Fm0 Do", names({{"/Fm0", form}}));
    fixture.write(m_dir / "in.pdf");
    const fs::path output = rewritten(m_dir / "in.pdf");
    // The picture is listed at its stored 1600 x 1200: a placement found through the self-drawing
    // form is not used to resize it.
    EXPECT_EQ(listedPictures(output), (std::vector<Listed>{{1, "image", 1600, 1200, "rgb", "jpeg"}}));
}

std::string squaresJpeg(int width, int height, bool grey = false)
{
    // Squares with hard edges show resampling errors that a gradient would hide; keepGrey keeps a
    // grey picture one-component.
    return asString(image::encodeJpeg(testing::squaresPicture(width, height, 40, grey), {.quality = 90, .keepGrey = true}));
}

// The copy a renderer draws from at 1.5 pixels a point: each photo the pages show
// at half its size or less holds the samples of the fewest DCT eighths that still
// cover its largest placement; anything else leaves the original to be drawn.
TEST_F(PdfPicturesTest, ADrawingCopyHoldsPhotosAtTheSizeTheyAreDrawn)
{
    struct Case {
        std::string name;
        std::function<void(Fixture&)> build;
        std::vector<Listed> expected; // empty: no copy is made
    };
    const std::string photo = squaresJpeg(1600, 1200);
    const std::vector<Case> cases = {
        {"photo shown 2 x 1.5 inches: 216 x 162 pixels, two eighths",
         [&](Fixture& f) {
             // 144 x 108 points at 1.5 pixels a point is 216 x 162. One eighth of 1600 x 1200 is
             // 200 x 150, too small for 216, while two eighths give 400 x 300, held as raw
             // samples.
             f.page("A report", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", f.jpegPicture(photo, 1600, 1200, "/DeviceRGB")}}));
         },
         {{1, "image", 400, 300, "rgb", "image"}}},
        {"placed small, large, small: the large one's 432 x 324 pixels, three eighths",
         [&](Fixture& f) {
             // The large placement, 288 x 216 points, is 432 x 324 pixels. Two eighths (400) fall
             // short and three (600 x 450) cover it, and the shared object is held at that size on
             // all three pages.
             QPDFObjectHandle shared = f.jpegPicture(photo, 1600, 1200, "/DeviceRGB");
             f.page("Small", "q 72 0 0 54 72 500 cm /Im0 Do Q", names({{"/Im0", shared}}));
             f.page("Large", "q 288 0 0 216 72 300 cm /Im0 Do Q", names({{"/Im0", shared}}));
             f.page("Small again", "q 72 0 0 54 72 500 cm /Im0 Do Q", names({{"/Im0", shared}}));
         },
         {{1, "image", 600, 450, "rgb", "image"}, {2, "image", 600, 450, "rgb", "image"}, {3, "image", 600, 450, "rgb", "image"}}},
        {"turned and squeezed: each of its own sides counts",
         [&](Fixture& f) {
             // The width side maps to (0, 144), 216 pixels, and the height side to (-54, 0), 81
             // pixels. Width needs two eighths, and height is covered by one, so the result is two
             // eighths.
             f.page("Turned", "q 0 144 -54 0 300 300 cm /Im0 Do Q", names({{"/Im0", f.jpegPicture(photo, 1600, 1200, "/DeviceRGB")}}));
         },
         {{1, "image", 400, 300, "rgb", "image"}}},
        {"grey",
         [&](Fixture& f) {
             f.page("Grey", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(squaresJpeg(1600, 1200, true), 1600, 1200, "/DeviceGray")}}));
         },
         {{1, "image", 400, 300, "gray", "image"}}},
        {"shown at half its size: 800 pixels, four eighths",
         [&](Fixture& f) {
             // 533.33 x 1.5 is 799.995 pixels, so four eighths, 800, cover it; 300 points is 450
             // pixels, under the 600 that four eighths give.
             f.page("Half", "q 533.33 0 0 300 0 0 cm /Im0 Do Q", names({{"/Im0", f.jpegPicture(photo, 1600, 1200, "/DeviceRGB")}}));
         },
         {{1, "image", 800, 600, "rgb", "image"}}},
        {"shown at more than half its size: 901 pixels need five eighths",
         [&](Fixture& f) {
             // 600.5 x 1.5 is 900.75, rounded up to 901. That needs five eighths, more than half
             // the picture, so no copy is made.
             f.page("Large", "q 600.5 0 0 300 0 0 cm /Im0 Do Q", names({{"/Im0", f.jpegPicture(photo, 1600, 1200, "/DeviceRGB")}}));
         },
         {}},
        {"under a megapixel: cheap to draw as it is",
         [&](Fixture& f) {
             // 36 points is 54 pixels, but a 1000 x 1000 photo still gets no copy.
             f.page("Small", "q 36 0 0 36 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(squaresJpeg(1000, 1000), 1000, 1000, "/DeviceRGB")}}));
         },
         {}},
        {"CMYK",
         [&](Fixture& f) {
             f.page("Print", "q 144 0 0 108 72 500 cm /Im0 Do Q",
                    names({{"/Im0", f.jpegPicture(cmykJpeg(1600, 1200), 1600, 1200, "/DeviceCMYK")}}));
         },
         {}},
        {"with a soft mask",
         [&](Fixture& f) {
             QPDFObjectHandle picture = f.jpegPicture(photo, 1600, 1200, "/DeviceRGB");
             picture.getDict().replaceKey("/SMask", f.flatePicture(1600, 1200, 1));
             f.page("Masked", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", picture}}));
         },
         {}},
        {"also drawn by a pattern",
         [&](Fixture& f) {
             QPDFObjectHandle picture = f.jpegPicture(photo, 1600, 1200, "/DeviceRGB");
             f.page("Pattern", "q 144 0 0 108 72 500 cm /Im0 Do Q", names({{"/Im0", picture}}));
             QPDFObjectHandle pattern = f.form("q 1000 0 0 1000 0 0 cm /P Do Q", names({{"/P", picture}}));
             pattern.getDict().replaceKey("/PatternType", QPDFObjectHandle::newInteger(1));
             QPDFObjectHandle(f.pdf().getAllPages()[0]).getKey("/Resources").replaceKey("/Pattern", names({{"/Pa0", pattern}}));
         },
         {}},
        {"page without pictures", [](Fixture& f) { f.page("Only words here", "0 0 1 rg 72 72 100 100 re f"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        c.build(fixture);
        const fs::path input = m_dir / "in.pdf";
        fixture.write(input);
        // An empty optional means no copy is made and the original is drawn instead.
        const std::optional<std::string> copy = copyForDrawing(input, {.pixelsPerPoint = 1.5});
        if (c.expected.empty()) {
            EXPECT_FALSE(copy);
            continue;
        }
        ASSERT_TRUE(copy);
        const fs::path output = m_dir / "copy.pdf";
        // The copy is held in memory as a string, so it is written out before the readers can
        // check it.
        writeFileAtomically(output, std::as_bytes(std::span(*copy)));
        int status = -1;
        const std::string check = outputOf("qpdf --check " + quoted(output) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_EQ(listedPictures(output), c.expected);
        EXPECT_EQ(text(output), text(input));
    }

    // Pages whose pictures are drawn another way are not the copy's.
    Fixture fixture;
    cases.front().build(fixture);
    fixture.write(m_dir / "in.pdf");
    // The single page is marked as drawn elsewhere, which leaves the copy nothing to hold.
    EXPECT_FALSE(copyForDrawing(m_dir / "in.pdf", {.pixelsPerPoint = 1.5, .drawnElsewhere = [](int page) { return page == 0; }}));
}

// What the renderer draws from the copy looks as what it draws from the original.
// The page: text, and a 2400 x 1600 photo of 40-pixel squares over gradients shown
// 288 x 192 points (432 x 288 pixels; the copy holds it at 600 x 400). The original
// is drawn when the picture carries a decode array that changes nothing, which the
// copy leaves alone. Measure, over every sample of the photo on the two pages: the
// mean absolute difference is at most 2.5 of 255, and at most 0.5 % of samples
// differ by more than 24. (This page measures 1.6 and 0 %; the copy holding the
// photo at one eighth fewer, 300 x 200 enlarged by the renderer, gives 3.6.)
TEST_F(PdfPicturesTest, APageDrawnFromTheCopyLooksAsFromTheOriginal)
{
    const std::string photo = squaresJpeg(2400, 1600);
    const auto document = [&](const fs::path& path, const std::string& more) {
        Fixture fixture;
        QPDFObjectHandle picture = fixture.jpegPicture(photo, 2400, 1600, "/DeviceRGB");
        if (!more.empty())
            picture.getDict().replaceKey("/Decode", QPDFObjectHandle::parse(more));
        fixture.page("A photo of squares", "q 288 0 0 192 72 400 cm /Im0 Do Q", names({{"/Im0", picture}}));
        fixture.write(path);
    };
    document(m_dir / "fast.pdf", "");
    // A decode array of 0 1 for each of the three components maps every sample to itself, yet it
    // makes copyForDrawing refuse the document. drawn.pdf is therefore rendered from the original
    // picture.
    document(m_dir / "drawn.pdf", "[0 1 0 1 0 1]");
    ASSERT_TRUE(copyForDrawing(m_dir / "fast.pdf", {.pixelsPerPoint = 1.5}));
    ASSERT_FALSE(copyForDrawing(m_dir / "drawn.pdf", {.pixelsPerPoint = 1.5}));

    const auto rendered = [](const fs::path& path) {
        std::optional<RasterPage> page;
        // The callback keeps the raster it is handed, and the test expects exactly one for the one
        // page.
        renderInWorkers(path, 92, {.processes = 1}, ProgressSink::none(),
                        [&](int, std::optional<RasterPage> raster, std::size_t, std::size_t) { page = std::move(raster); });
        EXPECT_TRUE(page);
        return page ? image::decode(page->jpeg) : image::Image{};
    };
    const image::Image fast = rendered(m_dir / "fast.pdf");
    const image::Image drawn = rendered(m_dir / "drawn.pdf");
    // 612 x 792 points at 1.5 pixels a point is 918 x 1188.
    ASSERT_EQ(fast.width, 918);
    ASSERT_EQ(fast.height, 1188);
    ASSERT_EQ(drawn.width, fast.width);
    ASSERT_EQ(drawn.height, fast.height);
    ASSERT_EQ(fast.frames[0].pixels.size(), drawn.frames[0].pixels.size());
    // The photo's pixels: 432 x 288 from (108, 300), the page's top row first.
    double total = 0;
    std::size_t far = 0;
    std::size_t samples = 0;
    // The photo spans 400 to 592 points up the page; with rows counted from the top that is 1188 -
    // 592 x 1.5 = 300 to 588. Across, x runs from 72 x 1.5 = 108 to 540, with three samples per
    // pixel.
    for (int y = 300; y < 588; ++y) {
        for (std::size_t x = 108 * 3; x < 540 * 3; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(fast.width) * 3 + x;
            const int difference = std::abs(int{fast.frames[0].pixels[at]} - int{drawn.frames[0].pixels[at]});
            total += difference;
            far += difference > 24 ? 1 : 0;
            ++samples;
        }
    }
    const double mean = total / static_cast<double>(samples);
    EXPECT_LE(mean, 2.5);
    // 432 x 288 x 3 is 373248 samples, so at most 1866, 0.5 %, may differ by more than 24.
    EXPECT_LE(far, samples / 200);
}

TEST(DrawingCopyTest, FewestEighthsThatStillCoverEachSide)
{
    const struct {
        PictureSize stored;
        PictureSize atLeast;
        int eighths;
    } cases[] = {
        {{1600, 1200}, {200, 150}, 1},  // exactly an eighth
        {{1600, 1200}, {201, 150}, 2},  // a pixel more on one side
        {{1600, 1200}, {200, 151}, 2},
        {{1601, 1200}, {201, 150}, 1},  // sides round up: 1601 / 8 gives 201
        {{1600, 1200}, {1200, 1200}, 8}, // no scale covers the height
        {{1200, 1600}, {1600, 100}, 8}, // width against width, not longer against longer
        {{1600, 1200}, {0, 0}, 1},
    };
    // The result is the smallest n from 1 to 8 for which each stored side times n / 8, rounded up,
    // reaches the wanted side, compared width with width and height with height; a wanted size of
    // zero gives one eighth.
    for (const auto& c : cases)
        EXPECT_EQ(eighthsKeeping(c.stored, c.atLeast), c.eighths) << c.stored.width << "x" << c.stored.height << " to " << c.atLeast.width << "x" << c.atLeast.height;
}

TEST(PictureTargetTest, EachSideAtTheShownSizeNeverLarger)
{
    struct Case {
        PictureSize stored;
        ShownSize shown;
        int width;
        int height;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{1600, 1200}, {144, 108}, 300, 225},        // 2 x 1.5 inches
        {{300, 225}, {144, 108}, 300, 225},          // exactly at 150 ppi: kept
        {{300, 300}, {143.6, 143.5}, 300, 299},      // 299.17 rounds up, 298.96 too
        {{300, 300}, {1000, 1000}, 300, 300},        // shown larger: never enlarged
        {{4000, 10}, {144, 1}, 300, 3},              // sides taken apart
        {{500, 500}, {0.01, 0.01}, 1, 1},            // a speck keeps one pixel
        {{500, 500}, {nan, 1e300}, 500, 500},        // nonsense sizes leave it as it is
    };
    for (const Case& c : cases) {
        // Each side becomes the shown points over 72 times 150, rounded up, never above the stored
        // side and never below one pixel. For example, 144 points gives 300, and 1 point gives
        // 2.08, so 3. A NaN or huge shown size keeps the stored size.
        const PictureSize target = pictureTarget(c.stored, c.shown);
        EXPECT_EQ(target.width, c.width) << c.shown.width;
        EXPECT_EQ(target.height, c.height) << c.shown.height;
    }
}

TEST(PictureTargetTest, KeptOnlyWhenStrictlySmaller)
{
    // True only when the first value is strictly below the second; a tie already counts as not
    // smaller.
    EXPECT_TRUE(keepsPicture(99, 100));
    EXPECT_FALSE(keepsPicture(100, 100));
    EXPECT_FALSE(keepsPicture(101, 100));
}

} // namespace
} // namespace compactra::pdf
