#include "shell/DesignScaler.h"

#include <QGuiApplication>
#include <QScreen>

namespace compactra {

void DesignScaler::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    Q_EMIT factorChanged();
}

qreal DesignScaler::fontDpi()
{
    // What Qt's text uses: the primary screen's logical DPI, rounded, or 96 by attribute.
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

} // namespace compactra
