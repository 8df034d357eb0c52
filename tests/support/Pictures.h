#pragma once

// Pictures made in tests, for the picture tools.

#include "image/Image.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"

#include <algorithm>
#include <random>

namespace compactra::testing {

// Squares of `side` pixels in two colours over gradients: edges that a picture
// drawn coarser, shifted or blurred no longer matches.
inline image::Image squaresPicture(int width, int height, int side, bool grey = false)
{
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = grey ? image::ColorType::Grey : image::ColorType::Rgb;
    image::Frame frame;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool dark = ((x / side) + (y / side)) % 2 == 0;
            const auto base = static_cast<std::uint8_t>(dark ? 40 + x % 60 : 200 - y % 60);
            if (grey)
                frame.pixels.push_back(base);
            else
                frame.pixels.insert(frame.pixels.end(), {base, static_cast<std::uint8_t>(255 - base), static_cast<std::uint8_t>(x * 255 / width)});
        }
    }
    picture.frames.push_back(std::move(frame));
    return picture;
}

// Red across, green down (both wrapping at 256), blue fixed: smooth, so any JPEG of
// it is small.
inline image::Image gradientPicture(int width, int height)
{
    image::Image picture;
    picture.width = width;
    picture.height = height;
    image::Frame frame;
    frame.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90});
    picture.frames.push_back(std::move(frame));
    return picture;
}

// Black-and-white noise as a 1-bit PNG: small as a file, while every JPEG of it at
// a useful quality is larger.
inline std::vector<std::byte> noisePng(int width, int height)
{
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = image::ColorType::Palette;
    picture.bitDepth = 1;
    picture.palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    std::mt19937 random(5);
    std::vector<std::uint8_t> pixels(picture.rowBytes() * static_cast<std::size_t>(height));
    for (auto& b : pixels)
        b = static_cast<std::uint8_t>(random());
    picture.frames.push_back({std::move(pixels)});
    return image::encodePng(picture);
}

// A photo with grain, so that every step of the quality ladder gives a smaller JPEG.
inline std::vector<std::byte> grainyPhoto(int width, int height)
{
    image::Image picture = gradientPicture(width, height);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> grain(-24, 24);
    for (std::uint8_t& sample : picture.frames[0].pixels)
        sample = static_cast<std::uint8_t>(std::clamp(sample + grain(random), 0, 255));
    return image::encodeJpeg(picture, {.quality = 95});
}

} // namespace compactra::testing
