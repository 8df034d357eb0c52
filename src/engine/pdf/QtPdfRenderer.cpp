/*
 * Implements PageRenderer on Qt PDF. A document is opened either from a path or from bytes held in
 * memory, and each rendered page is turned into an 8-bit RGB image laid over white. Load failures
 * become Error with a readable description, and openQtPdfDocument and openQtPdfDocumentInMemory
 * hand out the renderer behind the interface.
 */
#include "pdf/PageRenderer.h"

#include "common/Error.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>
#include <QString>

namespace compactra::pdf {

namespace {

std::string describe(QPdfDocument::Error error)
{
    // Maps Qt PDF's load errors onto text for the user; any error not listed gets the general
    // message.
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return "the file cannot be opened";
    case QPdfDocument::Error::InvalidFileFormat:
        return "the file is not a PDF document, or it is damaged";
    case QPdfDocument::Error::IncorrectPassword:
        return "the PDF document is protected by a password";
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return "the PDF document is encrypted in a way that is not supported";
    default:
        return "the PDF document cannot be opened";
    }
}

class QtPdfRenderer final : public PageRenderer {
public:
    explicit QtPdfRenderer(const std::filesystem::path& path)
    {
        const QPdfDocument::Error error = m_document.load(QString::fromStdString(path.string()));
        // Only a missing file counts as an input/output failure; every other load error is
        // reported as a malformed document.
        if (error != QPdfDocument::Error::None)
            throw Error(error == QPdfDocument::Error::FileNotFound ? ErrorKind::Io : ErrorKind::Malformed, describe(error));
    }

    // The bytes become a QByteArray, which the document reads through a read-only buffer for as
    // long as the renderer lives.
    explicit QtPdfRenderer(std::string bytes)
        : m_bytes(QByteArray::fromStdString(bytes))
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        // A device that holds all of its bytes is read at once, as a file is.
        m_document.load(&m_buffer);
        // Anything short of Ready after the load is refused, with the document's own error
        // described.
        if (m_document.status() != QPdfDocument::Status::Ready)
            throw Error(ErrorKind::Malformed, describe(m_document.error()));
    }

    int pageCount() const override { return m_document.pageCount(); }

    PageSize pageSize(int page) const override
    {
        const QSizeF size = m_document.pagePointSize(page);
        return {size.width(), size.height()};
    }

    std::optional<image::Image> render(int page, int width, int height) override
    {
        const QImage drawn = m_document.render(page, QSize(width, height))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A null image, or one Qt drew at a size other than the one asked for, gives nothing.
        if (drawn.isNull() || drawn.width() != width || drawn.height() != height)
            return std::nullopt;
        // Laid over white: a premultiplied colour c of coverage a becomes c + (255 - a).
        image::Image picture{.width = width, .height = height, .colorType = image::ColorType::Rgb};
        std::vector<std::uint8_t>& rgb = picture.frames.emplace_back().pixels;
        rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        std::uint8_t* out = rgb.data();
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = row[x];
                // Premultiplied channels never exceed alpha, so c + 255 - a stays within 255. Red
                // 100 at alpha 128 becomes 227, and a fully transparent pixel becomes white.
                const int uncovered = 255 - qAlpha(pixel);
                *out++ = static_cast<std::uint8_t>(qRed(pixel) + uncovered);
                *out++ = static_cast<std::uint8_t>(qGreen(pixel) + uncovered);
                *out++ = static_cast<std::uint8_t>(qBlue(pixel) + uncovered);
            }
        }
        return picture;
    }

private:
    // With the path constructor these two stay empty. With bytes, m_buffer reads m_bytes, and both
    // are built before m_document in the order they are declared.
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document; // last: it reads from the buffer until it goes
};

} // namespace

std::unique_ptr<PageRenderer> openQtPdfDocument(const std::filesystem::path& path)
{
    return std::make_unique<QtPdfRenderer>(path);
}

std::unique_ptr<PageRenderer> openQtPdfDocumentInMemory(std::string bytes)
{
    return std::make_unique<QtPdfRenderer>(std::move(bytes));
}

} // namespace compactra::pdf
