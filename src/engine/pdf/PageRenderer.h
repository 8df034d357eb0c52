#pragma once

#include "image/Image.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Rendering the pages of a PDF document (ISO 32000) into pictures.
namespace compactra::pdf {

// A page's size in points (1/72 inch), as the document gives it.
struct PageSize {
    double width = 0;
    double height = 0;
};

// An open document. Opening fails with Error (Malformed, Unsupported) describing
// why: damaged, not a PDF, protected by a password.
class PageRenderer {
public:
    virtual ~PageRenderer() = default;

    virtual int pageCount() const = 0;
    // `page` counts from 0.
    virtual PageSize pageSize(int page) const = 0;
    // The page drawn on white at exactly width × height pixels, as 8-bit RGB; nothing
    // when the renderer draws nothing for it.
    virtual std::optional<image::Image> render(int page, int width, int height) = 0;
};

// The Qt PDF implementation; lives in its own library, which only the render
// worker links, so that the engine stays free of Qt.
std::unique_ptr<PageRenderer> openQtPdfDocument(const std::filesystem::path& path);
// The same for a document held in memory, which the renderer keeps.
std::unique_ptr<PageRenderer> openQtPdfDocumentInMemory(std::string bytes);

} // namespace compactra::pdf
