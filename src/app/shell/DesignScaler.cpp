/*
 * Holds the window width behind the scale factor and floors scaled font sizes.
 */
#include "shell/DesignScaler.h"

#include <algorithm>

namespace compactra {

void DesignScaler::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    Q_EMIT factorChanged();
}

qreal DesignScaler::scaledFontSize(qreal n, qreal factor) const
{
    // At factor 0.5, design size 20 gives max(10, 11) = 11, and size 8 gives max(4, 8) = 8.
    return std::max(n * factor, std::min(n, kMinimumTextPixels));
}

} // namespace compactra
