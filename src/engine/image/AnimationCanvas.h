#pragma once

// An animation composed frame by frame on an RGBA canvas, as GIF and APNG define
// it: each frame's rectangle replaces, or is laid over, what is there; the canvas
// is the frame; then the rectangle is disposed of.

#include <cstdint>
#include <span>
#include <vector>

namespace compactra::image {

class AnimationCanvas {
public:
    enum class Blend { Replace, Over };              // Over: straight alpha
    enum class Dispose { Keep, Clear, RestorePrevious }; // Clear: to transparent
    struct Rectangle {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // A transparent canvas.
    AnimationCanvas(int width, int height);

    // `rgba` holds the rectangle's pixels row by row; what lies outside the canvas is
    // cut off. Returns the canvas as this frame shows it.
    std::vector<std::uint8_t> draw(std::span<const std::uint8_t> rgba, Rectangle at, Blend blend, Dispose dispose);

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace compactra::image
