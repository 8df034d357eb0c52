/*
 * Keeps one RGBA canvas and, on each draw, composites a frame rectangle onto it, captures the
 * result, then applies the frame's disposal so the next draw starts from the right state; frames
 * must be drawn in order.
 */
#include "image/AnimationCanvas.h"

#include <algorithm>
#include <cstring>

namespace compactra::image {

AnimationCanvas::AnimationCanvas(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0)
{
}

std::vector<std::uint8_t> AnimationCanvas::draw(std::span<const std::uint8_t> rgba, Rectangle at, Blend blend, Dispose dispose)
{
    // The whole canvas is copied only when the frame will restore it afterwards.
    const std::vector<std::uint8_t> previous = dispose == Dispose::RestorePrevious ? m_pixels : std::vector<std::uint8_t>{};
    const int left = std::max(0, at.x), top = std::max(0, at.y);
    const int right = std::min(m_width, at.x + at.width), bottom = std::min(m_height, at.y + at.height);
    const auto target = [&](int x, int y) { return m_pixels.data() + (static_cast<std::size_t>(y) * m_width + x) * 4; };
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint8_t* s = rgba.data() + (static_cast<std::size_t>(y - at.y) * at.width + (x - at.x)) * 4;
            std::uint8_t* d = target(x, y);
            if (blend == Blend::Replace || s[3] == 255) {
                std::memcpy(d, s, 4);
            } else if (s[3] != 0) {
                // Straight-alpha over: out alpha = as + ad(255 - as)/255. E.g. source
                // (255,0,0,128) over opaque blue gives alpha 255, red 32640/255 = 128, blue 127.
                // alpha is at least s[3], which is not 0 here, so it is never 0.
                const int alpha = s[3] + d[3] * (255 - s[3]) / 255;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>((s[c] * s[3] + d[c] * d[3] * (255 - s[3]) / 255) / alpha);
                d[3] = static_cast<std::uint8_t>(alpha);
            }
        }
    }
    // The snapshot is taken before disposal, which only shapes what the next frame is drawn over.
    std::vector<std::uint8_t> shown = m_pixels;
    // A frame may lie wholly outside the canvas: then there is nothing to clear.
    if (dispose == Dispose::Clear && left < right) {
        for (int y = top; y < bottom; ++y)
            std::fill(target(left, y), target(right, y), std::uint8_t{0});
    } else if (dispose == Dispose::RestorePrevious) {
        m_pixels = previous;
    }
    return shown;
}

} // namespace compactra::image
