#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Pages that are nothing but one picture covering them, as scanners write them:
// the picture scaled to the page's pixels is what a renderer draws, so such a page
// needs no renderer.
namespace compactra::pdf {

struct WholePagePicture {
    std::string jpeg;   // the stream's bytes as stored (DCTDecode)
    int width = 0;      // as the picture's dictionary states them
    int height = 0;
    int components = 3; // 3 for DeviceRGB, 1 for DeviceGray
};

class WholePagePictures {
public:
    // Reads the document's structure. A document that cannot be read here, or whose
    // page count differs from the renderer's `pageCount`, simply has no such pages.
    WholePagePictures(const std::filesystem::path& document, int pageCount);
    ~WholePagePictures();
    WholePagePictures(const WholePagePictures&) = delete;
    WholePagePictures& operator=(const WholePagePictures&) = delete;

    // The picture of page `page` (from 0), of `width` × `height` points as the
    // renderer measures it,
    // when the page draws exactly one opaque JPEG picture (8 bits, DeviceRGB or
    // DeviceGray, no mask, no decode array, no optional content) upright over
    // its whole box (each edge within a quarter point of the box's), and nothing else: no other content, no rotation, no
    // annotations. Nothing otherwise.
    std::optional<WholePagePicture> find(int page, double width, double height) const;
    // Whether find() gives a picture, without reading it.
    bool covers(int page, double width, double height) const;

private:
    std::optional<WholePagePicture> look(int page, double width, double height, bool withData) const;

    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace compactra::pdf
