#include "image/JpegEncoder.h"

#include "common/Error.h"
#include "image/JpegErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace compactra::image {

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;

} // namespace

std::vector<std::byte> encodeJpeg(const Image& image, const JpegOptions& options)
{
    if (image.width <= 0 || image.height <= 0 || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        throw Error(ErrorKind::Unsupported, "JPEG cannot hold a picture of " + std::to_string(image.width) + " × "
                                                + std::to_string(image.height) + " pixels");
    const bool grey = options.keepGrey && image.colorType == ColorType::Grey && image.bitDepth == 8;
    const int components = grey ? 1 : 3;
    const std::size_t stride = static_cast<std::size_t>(image.width) * components;
    // Rows already as libjpeg takes them are read in place; anything else is converted first.
    const bool asStored = grey || (image.colorType == ColorType::Rgb && image.bitDepth == 8);
    const std::vector<std::uint8_t> converted = asStored ? std::vector<std::uint8_t>{} : toRgb8(image);
    if ((asStored ? image.frames.at(0).pixels : converted).size() < stride * static_cast<std::size_t>(image.height))
        throw Error(ErrorKind::Malformed, "The picture's pixel data is shorter than its size");
    // libjpeg reports errors by jumping back to setjmp, which runs no destructors:
    // every object that owns memory is made before it. APP1 holds "Exif\0\0" and
    // the TIFF structure.
    std::vector<JOCTET> exifSegment;
    if (options.writeExif && !image.exif.empty()) {
        exifSegment = {'E', 'x', 'i', 'f', 0, 0};
        const auto* exif = reinterpret_cast<const JOCTET*>(image.exif.data());
        exifSegment.insert(exifSegment.end(), exif, exif + image.exif.size());
    }

    jpeg_compress_struct info {};
    JpegErrors errors {};
    info.err = errors.install();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw Error(ErrorKind::Io, std::string("JPEG encoding failed: ") + errors.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = components;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(options.quality, 1, 100), TRUE);
    for (int c = 0; c < components; ++c) {
        // Luma keeps 2×2 over the halved chroma; otherwise every component is sampled alike.
        const int factor = options.halfChroma && c == 0 ? 2 : 1;
        info.comp_info[c].h_samp_factor = factor;
        info.comp_info[c].v_samp_factor = factor;
    }
    info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = 1;
    info.density_unit = 0;
    info.X_density = 1;
    info.Y_density = 1;
    jpeg_start_compress(&info, TRUE);
    // A marker segment holds at most 65533 bytes; a larger EXIF block cannot be kept.
    if (!exifSegment.empty() && exifSegment.size() <= 65533)
        jpeg_write_marker(&info, kExifMarker, exifSegment.data(), static_cast<unsigned int>(exifSegment.size()));
    const std::uint8_t* const samples = (asStored ? image.frames[0].pixels : converted).data();
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

} // namespace compactra::image
