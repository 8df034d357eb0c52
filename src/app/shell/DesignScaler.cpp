#include "shell/DesignScaler.h"

namespace compactra {

void DesignScaler::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    Q_EMIT factorChanged();
}

} // namespace compactra
