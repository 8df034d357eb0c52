#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "image/Exif.h"
#include "image/JpegErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace compactra::image {

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;

// What libjpeg itself may hold. A progressive JPEG keeps every coefficient of the
// picture until its last scan, which a few hundred bytes can declare for 16383 ×
// 16383 pixels (1.6 GB); this lets progressive photos up to about 85 megapixels
// through (170 with the usual chroma subsampling) and refuses larger claims.
constexpr long kLibjpegMemory = 512L << 20;

// The first APP1 segment that holds EXIF, from the TIFF header on; the markers must
// have been saved.
std::span<const std::byte> exifOf(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == kExifMarker && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0)
            return {reinterpret_cast<const std::byte*>(marker->data) + 6, marker->data_length - 6};
    }
    return {};
}

} // namespace

Image decodeJpeg(std::span<const std::byte> bytes, const DecodeOptions& options)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = errors.install();
    // libjpeg reports errors by jumping back to setjmp, which runs no destructors:
    // every object that owns memory is made before it.
    Image image;
    Frame frame;
    std::vector<std::uint8_t> cmykRow;
    if (setjmp(errors.jump)) {
        // Past its memory limit libjpeg asks for a backing store on disk, which it has not.
        const bool tooLarge = info.err->msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&info);
        if (tooLarge)
            throw Error(ErrorKind::LimitExceeded, "The JPEG picture is too large to process");
        throw Error(ErrorKind::Malformed, std::string("The JPEG data is damaged: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kLibjpegMemory;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, kExifMarker, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    DecodeLimits sizeOnly = options.limits;
    sizeOnly.memory = nullptr; // the pixels are counted below, at the scale they are decoded at
    try {
        checkDimensions(info.image_width, info.image_height, sizeOnly);
    } catch (const Error&) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    const std::span<const std::byte> exif = exifOf(info);
    image.exif.assign(exif.begin(), exif.end());
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = static_cast<unsigned>(std::clamp(options.jpegScaleEighths, 1, 8));
    info.scale_denom = 8;
    if (MemoryBudget::Hold* memory = options.limits.memory) {
        jpeg_calc_output_dimensions(&info);
        // A progressive picture keeps every coefficient until its last scan, whatever the scale.
        std::uint64_t coefficients = 0;
        if (info.progressive_mode)
            for (int c = 0; c < info.num_components; ++c)
                coefficients += std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
        try {
            // Beyond libjpeg's own cap this picture fails alone, whatever else the input holds.
            if (coefficients > static_cast<std::uint64_t>(kLibjpegMemory))
                throw Error(ErrorKind::LimitExceeded, "The JPEG picture is too large to process");
            memory->add(coefficients + std::uint64_t{info.output_width} * info.output_height * (cmyk ? 4 : info.output_components),
                        "The JPEG picture");
        } catch (const Error&) {
            jpeg_destroy_decompress(&info);
            throw;
        }
    }
    jpeg_start_decompress(&info);

    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.colorType = grey ? ColorType::Grey : ColorType::Rgb;
    image.bitDepth = 8;
    frame.pixels = pixelBuffer(image.rowBytes() * static_cast<std::size_t>(image.height));
    cmykRow.resize(cmyk ? static_cast<std::size_t>(image.width) * 4 : 0);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = frame.pixels.data() + image.rowBytes() * info.output_scanline;
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) {
            // Adobe writes CMYK JPEGs inverted: each sample is already 255 − ink.
            for (int x = 0; x < image.width; ++x) {
                const int k = cmykRow[x * 4 + 3];
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = static_cast<std::uint8_t>(cmykRow[x * 4 + c] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image.frames.push_back(std::move(frame));
    return image;
}

std::optional<JpegHeader> peekJpeg(std::span<const std::byte> bytes)
{
    if (detectFormat(bytes) != Format::Jpeg)
        return std::nullopt;
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = errors.install();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, kExifMarker, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const JpegHeader header{{static_cast<int>(info.image_width), static_cast<int>(info.image_height)},
                            exifOrientation(exifOf(info))};
    jpeg_destroy_decompress(&info);
    return header;
}

} // namespace compactra::image

// libjpeg takes its large blocks (a progressive picture's coefficients, whole-picture
// buffers) from jpeg_get_large(), the system-dependent hook of its memory manager,
// which it calls through the dynamic linker: defined here, it serves them for the
// whole process. They get huge pages like our pixel buffers: libjpeg zeroes a
// progressive picture's coefficients as soon as it has them, and faulting them in
// 4 KiB at a time took 3,100 of the 5,000 page faults of a 2 MP progressive photo's
// whole job. Small blocks go to malloc as before.
extern "C" void* jpeg_get_large(j_common_ptr, std::size_t bytes)
{
    using compactra::image::kHugePage;
    if (bytes < kHugePage)
        return std::malloc(bytes);
    void* block = nullptr;
    if (::posix_memalign(&block, kHugePage, bytes) != 0)
        return nullptr; // libjpeg reports its own out-of-memory error
    compactra::image::adviseHugePages(block, bytes);
    return block;
}

extern "C" void jpeg_free_large(j_common_ptr, void* block, std::size_t)
{
    std::free(block);
}
