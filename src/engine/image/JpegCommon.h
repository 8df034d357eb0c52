#pragma once

// What the JPEG decoder, encoder and requantizer share about libjpeg: the EXIF
// segment and the bound on what libjpeg itself may hold.

#include "image/JpegEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace compactra::image {

inline constexpr int kExifMarker = JPEG_APP0 + 1;

// A progressive JPEG keeps every coefficient of the picture until its last scan,
// which a few hundred bytes can declare for 16383 × 16383 pixels (1.6 GB); this
// lets progressive photos up to about 85 megapixels through (170 with the usual
// chroma subsampling) and refuses larger claims.
inline constexpr long kLibjpegMemory = 512L << 20;

// The first APP1 segment that holds EXIF, from the TIFF header on; the markers must
// have been saved.
inline std::span<const std::byte> exifOf(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == kExifMarker && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0)
            return {reinterpret_cast<const std::byte*>(marker->data) + 6, marker->data_length - 6};
    }
    return {};
}

// The bytes of every coefficient of the picture, as libjpeg holds them for a
// progressive decode or a whole-picture read of the coefficients.
inline std::uint64_t coefficientBytes(const jpeg_decompress_struct& info)
{
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c)
        bytes += std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    return bytes;
}

// Baseline parameters for `components` components (1 grey, 3 YCbCr) as JpegOptions
// asks; the size and colour space must be set first.
void setBaselineParameters(jpeg_compress_struct& info, const JpegOptions& options, int components);

// APP1 with "Exif\0\0" and the TIFF structure; empty when there is nothing to keep.
// A marker segment holds at most 65533 bytes: a larger block is dropped.
std::vector<JOCTET> exifSegment(std::span<const std::byte> exif, const JpegOptions& options);

} // namespace compactra::image
