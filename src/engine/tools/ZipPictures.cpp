#include "tools/ZipPictures.h"

#include "image/TargetSize.h"

#include <algorithm>

namespace compactra::ziptool {

int pictureTargetWidth(int width)
{
    return std::max(1, image::roundToPixels(width * 0.7));
}

} // namespace compactra::ziptool
