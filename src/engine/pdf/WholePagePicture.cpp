#include "pdf/WholePagePicture.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace compactra::pdf {

namespace {

// "q W 0 0 H X Y cm /Name Do Q" is some 60 bytes; longer content is something else.
constexpr std::size_t kMaxContentBytes = 1024;
// Positions in points, as the page box and the placement are written (0.0001 pt
// is far below a pixel at any scale we render at).
constexpr double kTolerance = 0.001;
// How far the picture's edges may lie from the page's: scanning software centres a
// picture whose proportions are not quite the paper's (0.05 pt in from each side
// for A4 at 300 dpi). A quarter point is under half a pixel as pages are drawn, and
// a renderer draws a picture over whole pixels, so it still fills the page.
constexpr double kEdgeTolerance = 0.25;

struct TooLong : std::runtime_error {
    TooLong()
        : std::runtime_error("content too long")
    {
    }
};

// Gathers the page's content, giving up past kMaxContentBytes.
class ShortContent : public Pipeline {
public:
    ShortContent()
        : Pipeline("page content", nullptr)
    {
    }
    void write(unsigned char const* data, size_t length) override
    {
        if (text.size() + length > kMaxContentBytes)
            throw TooLong();
        text.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}
    std::string text;
};

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isWhite(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isWhite(text[end]))
            ++end;
        if (end > i)
            out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A plain PDF number: digits, one point at most, a sign in front.
std::optional<double> number(const std::string& word)
{
    if (word.empty() || word.find_first_not_of("+-.0123456789") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool near(double a, double b, double tolerance = kTolerance)
{
    return std::fabs(a - b) <= tolerance;
}

struct Placement {
    double a, b, c, d, e, f;
    std::string name;
};

// "[q] a b c d e f cm /Name Do [Q]" and nothing else.
std::optional<Placement> soleDrawing(const std::string& content)
{
    std::vector<std::string> w = words(content);
    if (w.size() >= 2 && w.front() == "q" && w.back() == "Q")
        w = std::vector<std::string>(w.begin() + 1, w.end() - 1);
    if (w.size() != 9 || w[6] != "cm" || w[8] != "Do" || w[7].size() < 2 || w[7][0] != '/')
        return std::nullopt;
    double m[6];
    for (int i = 0; i < 6; ++i) {
        const std::optional<double> value = number(w[static_cast<std::size_t>(i)]);
        if (!value)
            return std::nullopt;
        m[i] = *value;
    }
    return Placement{m[0], m[1], m[2], m[3], m[4], m[5], w[7]};
}

std::optional<double> numberOf(QPDFObjectHandle item)
{
    if (!item.isNumber())
        return std::nullopt;
    return item.getNumericValue();
}

// The box as [x0 y0 x1 y1] with x0 < x1 and y0 < y1.
std::optional<std::vector<double>> boxOf(QPDFObjectHandle box)
{
    if (!box.isArray() || box.getArrayNItems() != 4)
        return std::nullopt;
    std::vector<double> corners;
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> value = numberOf(box.getArrayItem(i));
        if (!value)
            return std::nullopt;
        corners.push_back(*value);
    }
    if (!(corners[0] < corners[2] && corners[1] < corners[3]))
        return std::nullopt;
    return corners;
}

bool isAbsent(QPDFObjectHandle value)
{
    return value.isNull();
}

// The picture's data is read only `withData`: it is a page's worth of bytes.
std::optional<WholePagePicture> pictureOf(QPDFPageObjectHelper page, double width, double height, bool withData)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!isAbsent(rotate) && !(rotate.isInteger() && rotate.getIntValue() % 360 == 0))
        return std::nullopt;
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (!isAbsent(annotations) && !(annotations.isArray() && annotations.getArrayNItems() == 0))
        return std::nullopt;
    // The renderer's page is the media box cut to the crop box: both must be the same.
    const auto media = boxOf(page.getAttribute("/MediaBox", false));
    if (!media)
        return std::nullopt;
    QPDFObjectHandle cropItem = page.getAttribute("/CropBox", false);
    if (!isAbsent(cropItem)) {
        const auto crop = boxOf(cropItem);
        if (!crop)
            return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            if (!near((*crop)[i], (*media)[i]))
                return std::nullopt;
        }
    }
    const std::vector<double>& box = *media;
    if (!near(box[2] - box[0], width) || !near(box[3] - box[1], height))
        return std::nullopt;

    ShortContent content;
    page.pipeContents(&content);
    const std::optional<Placement> placement = soleDrawing(content.text);
    // Upright (no turn, no mirror) over the whole box.
    if (!placement || placement->b != 0 || placement->c != 0 || !(placement->a > 0) || !(placement->d > 0)
        || !near(placement->e, box[0], kEdgeTolerance) || !near(placement->f, box[1], kEdgeTolerance)
        || !near(placement->e + placement->a, box[2], kEdgeTolerance) || !near(placement->f + placement->d, box[3], kEdgeTolerance))
        return std::nullopt;

    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary())
        return std::nullopt;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return std::nullopt;
    QPDFObjectHandle stream = xobjects.getKey(placement->name);
    if (!stream.isStream())
        return std::nullopt;
    QPDFObjectHandle dictionary = stream.getDict();
    // Only what an opaque DCT picture with default colours may carry.
    for (const std::string& key : dictionary.getKeys()) {
        if (key != "/Type" && key != "/Subtype" && key != "/Width" && key != "/Height" && key != "/ColorSpace"
            && key != "/BitsPerComponent" && key != "/Filter" && key != "/Length" && key != "/Interpolate" && key != "/Intent"
            && key != "/Name")
            return std::nullopt;
    }
    if (!dictionary.getKey("/Subtype").isNameAndEquals("/Image"))
        return std::nullopt;
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    if (!filter.isNameAndEquals("/DCTDecode"))
        return std::nullopt;
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    if (!bits.isInteger() || bits.getIntValue() != 8)
        return std::nullopt;
    QPDFObjectHandle colours = dictionary.getKey("/ColorSpace");
    WholePagePicture picture;
    if (colours.isNameAndEquals("/DeviceRGB"))
        picture.components = 3;
    else if (colours.isNameAndEquals("/DeviceGray"))
        picture.components = 1;
    else
        return std::nullopt;
    QPDFObjectHandle columns = dictionary.getKey("/Width");
    QPDFObjectHandle rows = dictionary.getKey("/Height");
    if (!columns.isInteger() || !rows.isInteger() || columns.getIntValue() < 1 || rows.getIntValue() < 1
        || columns.getIntValue() > 1'000'000 || rows.getIntValue() > 1'000'000)
        return std::nullopt;
    picture.width = static_cast<int>(columns.getIntValue());
    picture.height = static_cast<int>(rows.getIntValue());
    if (withData) {
        const std::shared_ptr<Buffer> bytes = stream.getRawStreamData();
        picture.jpeg.assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    }
    return picture;
}

} // namespace

struct WholePagePictures::Document {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

WholePagePictures::WholePagePictures(const std::filesystem::path& document, int pageCount)
{
    try {
        auto opened = std::make_unique<Document>();
        opened->pdf.setSuppressWarnings(true);
        opened->pdf.processFile(document.c_str());
        opened->pages = QPDFPageDocumentHelper(opened->pdf).getAllPages();
        if (static_cast<int>(opened->pages.size()) == pageCount)
            m_document = std::move(opened);
    } catch (const std::exception&) {
        // Read by the renderer alone.
    }
}

WholePagePictures::~WholePagePictures() = default;

std::optional<WholePagePicture> WholePagePictures::find(int page, double width, double height) const
{
    return look(page, width, height, true);
}

bool WholePagePictures::covers(int page, double width, double height) const
{
    return look(page, width, height, false).has_value();
}

std::optional<WholePagePicture> WholePagePictures::look(int page, double width, double height, bool withData) const
{
    if (!m_document || page < 0 || page >= static_cast<int>(m_document->pages.size()))
        return std::nullopt;
    try {
        return pictureOf(m_document->pages[static_cast<std::size_t>(page)], width, height, withData);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // anything qpdf cannot read on the page: the renderer draws it
    }
}

} // namespace compactra::pdf
