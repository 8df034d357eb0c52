#include "pdf/ImagePagePdfWriter.h"

#include "common/Error.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace compactra::pdf {

namespace {

// Four decimals hold every page size a renderer reports in whole or half points
// (595.5 × 1.5 = 893.25) exactly.
constexpr int kDecimals = 4;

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
    if (out.back() == '.')
        out.pop_back();
    return out;
}

void addPage(QPDF& document, QPDFPageDocumentHelper& pages, const RasterPage& raster)
{
    const double pageWidth = raster.source.width * kRenderScale;
    const double pageHeight = raster.source.height * kRenderScale;

    QPDFObjectHandle picture = QPDFObjectHandle::newStream(&document);
    QPDFObjectHandle pictureDictionary = picture.getDict();
    pictureDictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    pictureDictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    pictureDictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(raster.pixelWidth));
    pictureDictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(raster.pixelHeight));
    pictureDictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName(raster.components == 3 ? "/DeviceRGB" : "/DeviceGray"));
    pictureDictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    picture.replaceStreamData(std::string(reinterpret_cast<const char*>(raster.jpeg.data()), raster.jpeg.size()),
                              QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());

    // Fitted and centred: the picture's pixels are 1.5 per source point, fractions
    // dropped, so it is at most a pixel narrower than the page.
    const double scale = std::min(pageWidth / raster.pixelWidth, pageHeight / raster.pixelHeight);
    const double drawnWidth = raster.pixelWidth * scale;
    const double drawnHeight = raster.pixelHeight * scale;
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
    pages.addPage(QPDFPageObjectHelper(page), false);
}

} // namespace

std::vector<std::byte> writeImagePagePdf(const std::vector<RasterPage>& rasters)
{
    try {
        QPDF document;
        document.emptyPDF();
        QPDFPageDocumentHelper pages(document);
        for (const RasterPage& raster : rasters)
            addPage(document, pages, raster);
        QPDFObjectHandle catalog = document.getRoot();
        catalog.replaceKey("/Version", QPDFObjectHandle::newName("/1.7"));
        catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseNone"));

        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.setMinimumPDFVersion("1.5");
        // Object streams bring the compressed cross-reference stream with them.
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setDeterministicID(true);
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

} // namespace compactra::pdf
