/*
 * Builds a PDF through qpdf with one picture page per RasterPage, in two ways that share the page
 * construction. One copies every JPEG in and returns the finished bytes. The other registers a
 * stream provider that fetches each picture by index only as qpdf writes it, and streams the
 * output to a sink in large pieces. addPage makes the image XObject, a content stream that scales
 * and centres it, and the MediaBox. finishCatalog and configure then set the same catalog keys and
 * writer options on both paths.
 */
#include "pdf/ImagePagePdfWriter.h"

#include "common/Error.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <cstdio>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace compactra::pdf {

namespace {

// Four decimals hold every page size a renderer reports in whole or half points
// (595.5 × 1.5 = 893.25) exactly.
constexpr int kDecimals = 4;

// The third argument is qpdf's trim-trailing-zeros flag, so a MediaBox side is written with at
// most four decimals and no trailing zeros.
QPDFObjectHandle real(double value)
{
    return QPDFObjectHandle::newReal(value, kDecimals, true);
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string out = text;
    // Trailing zeros say nothing; "893.2500" is written "893.25", "1263.0000" "1263".
    out.erase(out.find_last_not_of('0') + 1);
    // %.4f always writes a point, so the erase stops there at the latest: "100.0000" becomes
    // "100." and then "100", never "1".
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// The picture's bytes are set by `setPicture`, with the filter and parameters given.
template<typename SetPicture>
void addPage(QPDF& document, QPDFPageDocumentHelper& pages, const RasterPage& raster, const SetPicture& setPicture)
{
    // A 612 × 792 source page becomes a 918 × 1188 point page.
    const double pageWidth = raster.source.width * kRenderScale;
    const double pageHeight = raster.source.height * kRenderScale;

    QPDFObjectHandle picture = QPDFObjectHandle::newStream(&document);
    QPDFObjectHandle pictureDictionary = picture.getDict();
    pictureDictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    pictureDictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    pictureDictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(raster.pixelWidth));
    pictureDictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(raster.pixelHeight));
    // Any component count other than 3 is declared DeviceGray.
    pictureDictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName(raster.components == 3 ? "/DeviceRGB" : "/DeviceGray"));
    pictureDictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // The JPEG is stored as DCTDecode with no decode parameters. The callback either copies the
    // bytes in now or hands the stream to a provider.
    setPicture(picture, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());

    // Fitted and centred: the picture's pixels are 1.5 per source point, fractions
    // dropped, so it is at most a pixel narrower than the page.
    const double scale = std::min(pageWidth / raster.pixelWidth, pageHeight / raster.pixelHeight);
    // For a 595.5 × 842 source, the page is 893.25 × 1263 and the pixels are 893 × 1263. The
    // scales are 1.00028 and 1, so the minimum, 1, gives 893 × 1263 drawn at x offset 0.125 and y
    // offset 0.
    const double drawnWidth = raster.pixelWidth * scale;
    const double drawnHeight = raster.pixelHeight * scale;
    // The cm matrix maps the image's unit square onto the drawn size at the centring offset. q and
    // Q keep that change to this drawing. std::max keeps a rounding excess from giving a negative
    // offset.
    const std::string content = "q " + number(drawnWidth) + " 0 0 " + number(drawnHeight) + " "
        + number(std::max(0.0, pageWidth - drawnWidth) / 2) + " " + number(std::max(0.0, pageHeight - drawnHeight) / 2)
        + " cm /Im0 Do Q\n";

    QPDFObjectHandle page = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    QPDFObjectHandle mediaBox = QPDFObjectHandle::newArray();
    mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
    mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
    mediaBox.appendItem(real(pageWidth));
    mediaBox.appendItem(real(pageHeight));
    page.replaceKey("/MediaBox", mediaBox);
    QPDFObjectHandle pictures = QPDFObjectHandle::newDictionary();
    pictures.replaceKey("/Im0", picture);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", pictures);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&document, content));
    // false appends the page at the end, so pages follow the order of the rasters.
    pages.addPage(QPDFPageObjectHelper(page), false);
}

// Hands qpdf each page's picture only when it writes that page.
class PicturesOnDemand : public QPDFObjectHandle::StreamDataProvider {
public:
    // Only a reference to the source is held, so the source must outlive the writer's write call.
    explicit PicturesOnDemand(const PictureSource& pictureOf)
        : m_pictureOf(pictureOf)
    {
    }
    // Filled while pages are built, before writing starts; it maps each picture stream's object id
    // to its page index.
    void add(QPDFObjGen stream, std::size_t index) { m_indexes[stream] = index; }
    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override
    {
        // qpdf asks for each stream twice in a row (to measure it, then to write it):
        // the last picture is kept for the second time.
        const std::size_t index = m_indexes.at(stream);
        // A stream that was never registered makes at() throw. SIZE_MAX as the starting index
        // means the first call always fetches.
        if (index != m_lastIndex) {
            // Cleared first, so a failing source leaves an empty picture rather than the previous
            // page's.
            m_last.clear();
            m_lastIndex = index;
            try {
                m_last = m_pictureOf(index);
            } catch (...) {
                // qpdf may take a provider's failure for a damaged stream and go on.
                if (!m_failure)
                    m_failure = std::current_exception();
            }
        }
        // Written even when empty, so qpdf still gets a finished stream and goes on to the end,
        // where rethrowFailure reports the failure.
        pipeline->write(reinterpret_cast<const unsigned char*>(m_last.data()), m_last.size());
        pipeline->finish();
    }
    // Called after the write; only the first failure is kept.
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    const PictureSource& m_pictureOf;
    std::map<QPDFObjGen, std::size_t> m_indexes;
    std::exception_ptr m_failure;
    std::size_t m_lastIndex = SIZE_MAX;
    std::string m_last;
};

// Passes qpdf's output on in large pieces.
class SinkOutput : public Pipeline {
public:
    explicit SinkOutput(const ByteSink& sink)
        : Pipeline("page pictures", nullptr)
        , m_sink(sink)
    {
    }
    void write(unsigned char const* data, size_t length) override
    {
        // Counts every byte handed over, including pending ones, so written() is the document's
        // length once finish has flushed.
        m_written += static_cast<std::int64_t>(length);
        m_pending.append(reinterpret_cast<const char*>(data), length);
        // Bytes gather until at least 1 MiB is pending and then go to the sink in one call. finish
        // sends the rest.
        if (m_pending.size() >= kPiece)
            flush();
    }
    void finish() override { flush(); }
    std::int64_t written() const { return m_written; }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    // finish calls this even with nothing pending, so the sink may receive a zero-length piece.
    void flush()
    {
        m_sink(m_pending.data(), m_pending.size());
        m_pending.clear();
    }
    const ByteSink& m_sink;
    std::string m_pending;
    std::int64_t m_written = 0;
};

void finishCatalog(QPDF& document)
{
    QPDFObjectHandle catalog = document.getRoot();
    // The catalog names 1.7, while the header version comes from the minimum set in configure.
    catalog.replaceKey("/Version", QPDFObjectHandle::newName("/1.7"));
    catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseNone"));
}

void configure(QPDFWriter& writer)
{
    writer.setMinimumPDFVersion("1.5");
    // Object streams bring the compressed cross-reference stream with them.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(true);
    // The /ID is derived from the content, so the same pages give the same bytes on both paths.
    writer.setDeterministicID(true);
}

} // namespace

std::vector<std::byte> writeImagePagePdf(const std::vector<RasterPage>& rasters)
{
    try {
        QPDF document;
        document.emptyPDF();
        QPDFPageDocumentHelper pages(document);
        for (const RasterPage& raster : rasters) {
            // The JPEG is copied into the stream now, so every picture is in memory at once.
            addPage(document, pages, raster, [&](QPDFObjectHandle& picture, QPDFObjectHandle filter, QPDFObjectHandle parameters) {
                picture.replaceStreamData(std::string(reinterpret_cast<const char*>(raster.jpeg.data()), raster.jpeg.size()),
                                          filter, parameters);
            });
        }
        finishCatalog(document);

        QPDFWriter writer(document);
        writer.setOutputMemory();
        configure(writer);
        writer.write();
        const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
        const auto* begin = reinterpret_cast<const std::byte*>(bytes->getBuffer());
        return {begin, begin + bytes->getSize()};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Io, std::string("the PDF could not be written: ") + failure.what());
    }
}

std::int64_t writeImagePagePdf(const std::vector<RasterPage>& layouts, const PictureSource& pictureOf, const ByteSink& output)
{
    try {
        QPDF document;
        document.emptyPDF();
        QPDFPageDocumentHelper pages(document);
        // A shared_ptr because qpdf takes the provider as one, and a single provider serves every
        // page's stream.
        const auto pictures = std::make_shared<PicturesOnDemand>(pictureOf);
        for (std::size_t index = 0; index < layouts.size(); ++index) {
            addPage(document, pages, layouts[index], [&](QPDFObjectHandle& picture, QPDFObjectHandle filter, QPDFObjectHandle parameters) {
                pictures->add(picture.getObjGen(), index);
                picture.replaceStreamData(pictures, filter, parameters);
            });
        }
        finishCatalog(document);

        SinkOutput sink(output);
        QPDFWriter writer(document);
        // The sink lives on this stack frame, so it must not be used after this function returns.
        writer.setOutputPipeline(&sink);
        configure(writer);
        writer.write();
        // The bytes have already reached the sink, so this rethrow is what tells the caller the
        // output is not whole.
        pictures->rethrowFailure();
        return sink.written();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Io, std::string("the PDF could not be written: ") + failure.what());
    }
}

} // namespace compactra::pdf
