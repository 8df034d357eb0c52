#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/JpegRequantize.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace compactra::image {
namespace {

// How a test file stores its picture.
struct Stored {
    J_COLOR_SPACE space = JCS_YCbCr;
    int lumaSampling = 1; // 2: chroma at half width and height
    bool progressive = false;
    int quality = 95;
};

// Big-endian EXIF with one IFD0 entry: orientation 6.
const std::string kExif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);

std::vector<std::byte> taken(unsigned char* buffer, unsigned long size)
{
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

// A grainy gradient written by libjpeg as `how` says, with the EXIF block above.
std::vector<std::byte> storedJpeg(int width, int height, const Stored& how)
{
    const int components = how.space == JCS_GRAYSCALE ? 1 : how.space == JCS_CMYK ? 4 : 3;
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, how.space);
    jpeg_set_quality(&info, how.quality, TRUE);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = how.lumaSampling;
    for (int c = 1; c < components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (how.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::string app1 = std::string("Exif\0\0", 6) + kExif;
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()), static_cast<unsigned>(app1.size()));
    std::mt19937 random(11);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<std::size_t>(x * components + c)] = static_cast<unsigned char>(
                    std::clamp(x * 3 + y * (c + 1) + static_cast<int>(random() % 41) - 20, 0, 255));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return taken(buffer, size);
}

// An 8 × 8 YCbCr JPEG at 1×1 whose one luma block holds `luma` quantized by
// `table` (16-bit entries allowed); chroma is flat.
std::vector<std::byte> coefficientJpeg(const std::array<unsigned, 64>& table, const std::array<JCOEF, 64>& luma)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    errors.emit_message = [](j_common_ptr, int) {}; // tables too coarse for baseline, as meant
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    jpeg_add_quant_table(&info, 0, table.data(), 100, FALSE);
    jvirt_barray_ptr arrays[3];
    for (auto& array : arrays)
        array = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, 1, 1, 1);
    jpeg_write_coefficients(&info, arrays);
    JBLOCKARRAY block = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[0], 0, 1, TRUE);
    std::copy(luma.begin(), luma.end(), block[0][0]);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return taken(buffer, size);
}

// Every component's quantized coefficients and its table, block by block.
struct Coefficients {
    std::vector<std::vector<JCOEF>> components;
    std::vector<std::array<unsigned, 64>> tables;
};

Coefficients coefficientsOf(const std::vector<std::byte>& jpeg)
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    Coefficients out;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        std::vector<JCOEF>& all = out.components.emplace_back();
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, 1, FALSE);
            for (JDIMENSION x = 0; x < component.width_in_blocks; ++x)
                all.insert(all.end(), blocks[0][x], blocks[0][x] + 64);
        }
        std::array<unsigned, 64>& table = out.tables.emplace_back();
        std::copy(component.quant_table->quantval, component.quant_table->quantval + 64, table.begin());
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Everything before the entropy-coded data: the markers and the scan header.
std::vector<std::byte> headersOf(const std::vector<std::byte>& jpeg)
{
    std::size_t at = 2;
    for (;;) {
        const int marker = static_cast<int>(jpeg.at(at + 1));
        const std::size_t length = (static_cast<std::size_t>(jpeg.at(at + 2)) << 8) | static_cast<std::size_t>(jpeg.at(at + 3));
        at += 2 + length;
        if (marker == 0xDA)
            return {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at)};
    }
}

// Only a picture stored the way the encoder writes (YCbCr, three components at
// 1×1) has coefficients to carry over; everything else is left to the pixel route.
TEST(JpegRequantize, TakesOnlyPicturesStoredAsTheEncoderWrites)
{
    const struct {
        const char* name;
        Stored how;
        JpegOptions options;
        bool requantized;
    } cases[] = {
        {"4:4:4 YCbCr", {}, {.quality = 85}, true},
        {"progressive 4:4:4 YCbCr", {.progressive = true}, {.quality = 85}, true},
        {"4:2:0", {.lumaSampling = 2}, {.quality = 85}, false},
        {"grey", {.space = JCS_GRAYSCALE}, {.quality = 85}, false},
        {"stored as RGB", {.space = JCS_RGB}, {.quality = 85}, false},
        {"CMYK", {.space = JCS_CMYK}, {.quality = 85}, false},
        {"4:4:4 asked for as 4:2:0", {}, {.quality = 85, .halfChroma = true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requantizeJpeg(storedJpeg(40, 24, c.how), c.options).has_value(), c.requantized) << c.name;
}

// The output is the encoder's own file for that quality up to its scan data (JFIF,
// EXIF, tables, frame and scan headers), and every coefficient is the source's
// dequantized and divided by the new table, halves away from zero: luma by the
// first table, both chroma components by the second.
TEST(JpegRequantize, EveryCoefficientIsRoundedOntoTheEncodersTables)
{
    for (const bool progressive : {false, true}) {
        // 61 × 37: partial blocks at the right and the bottom.
        const std::vector<std::byte> source = storedJpeg(61, 37, {.progressive = progressive, .quality = 93});
        const Coefficients before = coefficientsOf(source);
        for (const int quality : {100, 85, 50, 20}) {
            SCOPED_TRACE((progressive ? "progressive, quality " : "baseline, quality ") + std::to_string(quality));
            const std::optional<std::vector<std::byte>> requantized = requantizeJpeg(source, {.quality = quality});
            ASSERT_TRUE(requantized);
            EXPECT_EQ(headersOf(*requantized), headersOf(encodeJpeg(decode(source), {.quality = quality})));
            const Coefficients after = coefficientsOf(*requantized);
            ASSERT_EQ(after.components.size(), 3u);
            for (std::size_t c = 0; c < 3; ++c) {
                ASSERT_EQ(after.components[c].size(), before.components[c].size());
                for (std::size_t i = 0; i < before.components[c].size(); ++i) {
                    const double value = static_cast<double>(before.components[c][i]) * before.tables[c][i % 64];
                    ASSERT_EQ(after.components[c][i], static_cast<int>(std::round(value / after.tables[c][i % 64])))
                        << "component " << c << " at " << i;
                }
            }
        }
    }
}

// Halves go away from zero, and values beyond what 8-bit samples give (a 16-bit
// source table makes them) are cut to what baseline Huffman codes can carry: a
// wider AC value would be written as garbage, a wider DC difference refused.
TEST(JpegRequantize, HalvesRoundAwayFromZeroAndOutOfRangeValuesAreCut)
{
    std::array<unsigned, 64> table{};
    table.fill(2);
    table[5] = 30000;
    table[6] = 30000;
    std::array<JCOEF, 64> luma{};
    // Quality 50 keeps the standard luminance table: 16 at DC, 11 and 12 next.
    luma[0] = -4;   // -8 / 16 = -0.5
    luma[1] = 11;   // 22 / 11 = 2
    luma[8] = 3;    // 6 / 12 = 0.5
    luma[16] = 7;   // 14 / 14 = 1
    luma[2] = -5;   // -10 / 10 = -1
    luma[5] = 900;  // 27,000,000 / 40
    luma[6] = -900; // -27,000,000 / 51
    const std::optional<std::vector<std::byte>> requantized = requantizeJpeg(coefficientJpeg(table, luma), {.quality = 50});
    ASSERT_TRUE(requantized);
    const Coefficients read = coefficientsOf(*requantized);
    const std::vector<JCOEF>& out = read.components[0];
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[8], 1);
    EXPECT_EQ(out[16], 1);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[5], 1023);
    EXPECT_EQ(out[6], -1023);

    // A DC far below black stops at -1024, the floor of 8-bit samples.
    std::array<unsigned, 64> wide{};
    wide.fill(30000);
    std::array<JCOEF, 64> dark{};
    dark[0] = -900;
    const std::optional<std::vector<std::byte>> floored = requantizeJpeg(coefficientJpeg(wide, dark), {.quality = 100});
    ASSERT_TRUE(floored);
    EXPECT_EQ(coefficientsOf(*floored).components[0][0], -1024);
}

} // namespace
} // namespace compactra::image
