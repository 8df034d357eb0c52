#pragma once

// Small PDFs made in the test: pages of text in Helvetica at given sizes, written
// by qpdf, and documents written byte by byte to show a fault.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a correct
// cross-reference table, so that a reader meets exactly what is written.
inline void writeRawPdf(const std::filesystem::path& path, const std::vector<std::string>& objects)
{
    std::string text = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << text;
}

// A FlateDecode stream object whose data inflates to `bytes` bytes of content that
// draws nothing ("q Q" repeated), made without holding them.
inline std::string inflatingContentStream(std::size_t bytes)
{
    std::string piece;
    while (piece.size() < (std::size_t{1} << 20))
        piece += "q Q\n";
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string packed;
    char out[1 << 16];
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t take = std::min(piece.size(), bytes - done);
        done += take;
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(take);
        const int flush = done == bytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream";
}

} // namespace compactra::testing
