#include "image/JpegRequantize.h"

#include "common/Error.h"
#include "image/JpegCommon.h"
#include "image/JpegErrors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace compactra::image {

namespace {

// Baseline Huffman tables code DC differences of up to 11 bits and AC values of up
// to 10 (libjpeg writes a wider AC value as garbage). A damaged source can carry
// coefficients that no 8-bit picture has; they are cut to the range the forward
// DCT of 8-bit samples gives, so that the output stays a valid stream.
constexpr std::uint32_t kAcLimit = 1023;
constexpr std::uint32_t kDcLimitUp = 1023;
constexpr std::uint32_t kDcLimitDown = 1024;
// Far beyond any real coefficient, and small enough for the exact division below.
constexpr std::int64_t kMagnitudeCeiling = std::int64_t{1} << 20;

// Each coefficient c stored at quantizer `from` becomes round(c × from ÷ to),
// halves away from zero as libjpeg's own quantizer rounds. A missing source table
// (a component that no scan reached) reads as zero, as the pixel decoder treats it.
class Requantizer {
public:
    Requantizer(const JQUANT_TBL* from, const JQUANT_TBL& to)
    {
        for (int k = 0; k < DCTSIZE2; ++k) {
            m_from[k] = from ? from->quantval[k] : 0;
            m_twiceTo[k] = 2u * to.quantval[k];
            // floor(x ÷ d) = (x × (floor(2^32 ÷ d) + 1)) >> 32 exactly for x < 2^32 ÷ d;
            // here x < 2^22 and d ≤ 510.
            m_reciprocal[k] = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / m_twiceTo[k] + 1);
        }
    }

    void apply(JCOEF* block) const
    {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (block[k] == 0)
                continue; // most of them, and zero stays zero
            const std::int64_t value = std::int64_t{block[k]} * m_from[k];
            const auto magnitude = static_cast<std::uint32_t>(std::min(value < 0 ? -value : value, kMagnitudeCeiling));
            // round(m ÷ to) = floor((2m + to) ÷ 2to)
            const auto twice = static_cast<std::uint64_t>(2 * magnitude + m_twiceTo[k] / 2);
            const auto quotient = static_cast<std::uint32_t>((twice * m_reciprocal[k]) >> 32);
            const std::uint32_t limit = k > 0 ? kAcLimit : value < 0 ? kDcLimitDown : kDcLimitUp;
            const auto kept = static_cast<JCOEF>(std::min(quotient, limit));
            block[k] = value < 0 ? static_cast<JCOEF>(-kept) : kept;
        }
    }

private:
    std::array<std::int64_t, DCTSIZE2> m_from{};
    std::array<std::uint32_t, DCTSIZE2> m_twiceTo{};
    std::array<std::uint32_t, DCTSIZE2> m_reciprocal{};
};

} // namespace

bool requantizable(const JpegLayout& layout, const JpegOptions& options)
{
    return layout.components == 3 && layout.ycbcr && layout.fullChroma && layout.precision == 8 && !options.halfChroma;
}

std::optional<std::vector<std::byte>> requantizeJpeg(std::span<const std::byte> bytes, const JpegOptions& options,
                                                     const DecodeLimits& limits)
{
    jpeg_decompress_struct source {};
    jpeg_compress_struct target {};
    JpegErrors errors {};
    source.err = errors.install();
    target.err = &errors.base;
    // libjpeg reports errors by jumping back to setjmp, which runs no destructors:
    // every object that owns memory is made before it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JOCTET> exif;
    if (setjmp(errors.jump)) {
        // Past its memory limit libjpeg asks for a backing store on disk, which it has not.
        const bool tooLarge = errors.base.msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        std::free(buffer);
        if (tooLarge)
            throw Error(ErrorKind::LimitExceeded, "The JPEG picture is too large to process");
        throw Error(ErrorKind::Malformed, std::string("The JPEG data is damaged: ") + errors.message);
    }
    jpeg_create_decompress(&source);
    source.mem->max_memory_to_use = kLibjpegMemory;
    jpeg_mem_src(&source, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&source, kExifMarker, 0xFFFF);
    jpeg_read_header(&source, TRUE);
    const jpeg_component_info* components = source.comp_info;
    const JpegLayout layout{
        .components = source.num_components,
        .ycbcr = source.jpeg_color_space == JCS_YCbCr,
        .fullChroma = std::all_of(components, components + source.num_components,
                                  [](const jpeg_component_info& c) { return c.h_samp_factor == 1 && c.v_samp_factor == 1; }),
        .precision = source.data_precision,
    };
    if (!requantizable(layout, options)) {
        jpeg_destroy_decompress(&source);
        return std::nullopt;
    }
    try {
        DecodeLimits sizeOnly = limits;
        sizeOnly.memory = nullptr;
        checkDimensions(source.image_width, source.image_height, sizeOnly);
    } catch (const Error&) {
        jpeg_destroy_decompress(&source);
        throw;
    }
    // The whole picture's coefficients are held, whatever the scan order; a picture
    // whose coefficients do not fit is left to the pixel route, which holds less.
    const std::uint64_t coefficients = coefficientBytes(source);
    if (coefficients > static_cast<std::uint64_t>(kLibjpegMemory) || (limits.memory && !limits.memory->tryAdd(coefficients))) {
        jpeg_destroy_decompress(&source);
        return std::nullopt;
    }
    jvirt_barray_ptr* stored = jpeg_read_coefficients(&source);
    exif = exifSegment(exifOf(source), options);

    jpeg_create_compress(&target);
    jpeg_mem_dest(&target, &buffer, &size);
    target.image_width = source.image_width;
    target.image_height = source.image_height;
    target.input_components = 3;
    target.in_color_space = JCS_RGB;
    setBaselineParameters(target, options, 3);
    for (int c = 0; c < 3; ++c) {
        const Requantizer requantizer(components[c].quant_table, *target.quant_tbl_ptrs[target.comp_info[c].quant_tbl_no]);
        for (JDIMENSION row = 0; row < components[c].height_in_blocks; ++row) {
            JBLOCKARRAY blocks = (*source.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&source), stored[c], row, 1, TRUE);
            for (JDIMENSION x = 0; x < components[c].width_in_blocks; ++x)
                requantizer.apply(blocks[0][x]);
        }
    }
    jpeg_write_coefficients(&target, stored);
    if (!exif.empty())
        jpeg_write_marker(&target, kExifMarker, exif.data(), static_cast<unsigned int>(exif.size()));
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    // The coefficients belong to the source: it goes only after the writer is done.
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

} // namespace compactra::image
