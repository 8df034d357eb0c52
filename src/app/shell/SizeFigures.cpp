/*
 * Exposes the engine's size and ratio helpers to QML as static functions, turning their
 * std::string results into QString from UTF-8.
 */
#include "shell/SizeFigures.h"

#include "common/SizeText.h"

namespace compactra {

QString SizeFigures::formatBytes(qint64 bytes)
{
    return QString::fromStdString(compactra::formatBytes(bytes));
}

double SizeFigures::getCompressionRatio(qint64 originalBytes, qint64 resultBytes)
{
    return compressionRatio(originalBytes, resultBytes);
}

QString SizeFigures::formatPercent(double ratio)
{
    return QString::fromStdString(compactra::formatPercent(ratio));
}

} // namespace compactra
