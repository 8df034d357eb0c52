#pragma once

// Small PDFs made in the test: pages of text in Helvetica at given sizes, written
// by qpdf.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <string>
#include <vector>

namespace compactra::testing {

struct TextPage {
    double width = 612;
    double height = 792;
    std::string text = "Hello";
};

inline void writeTextPdf(const std::filesystem::path& path, const std::vector<TextPage>& pages)
{
    QPDF document;
    document.emptyPDF();
    QPDFObjectHandle font =
        document.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper helper(document);
    for (const TextPage& page : pages) {
        QPDFObjectHandle object = document.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(page.width) + " " + std::to_string(page.height) + "] >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        object.replaceKey("/Resources", resources);
        const std::string content = "BT /F1 12 Tf 10 " + std::to_string(page.height - 30) + " Td (" + page.text + ") Tj ET";
        object.replaceKey("/Contents", QPDFObjectHandle::newStream(&document, content));
        helper.addPage(QPDFPageObjectHelper(object), false);
    }
    QPDFWriter writer(document, path.c_str());
    writer.write();
}

} // namespace compactra::testing
