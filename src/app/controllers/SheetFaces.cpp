#include "controllers/SheetFaces.h"

#include "tools/SheetTable.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QRawFont>
#include <QString>

namespace compactra {

namespace {

// The family the preview's text styles name.
constexpr auto kFamily = "Inter";
// Large enough that design metrics at this size hold their fractions.
constexpr int kMeasuredPixelSize = 1000;

TextAdvances advancesOf(QFont::Weight weight)
{
    QFont font(QString::fromLatin1(kFamily));
    font.setWeight(weight);
    font.setPixelSize(kMeasuredPixelSize);
    const QRawFont raw = QRawFont::fromFont(font);

    QString plane;
    plane.reserve(static_cast<qsizetype>(TextAdvances::kPlaneSize));
    for (char32_t c = 0; c < TextAdvances::kPlaneSize; ++c)
        plane.append(c >= 0xD800 && c < 0xE000 ? QChar(u' ') : QChar(static_cast<char16_t>(c)));
    const QList<quint32> glyphs = raw.glyphIndexesForString(plane);
    // Text items lay out with design metrics, not hinted ones.
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);

    // A character the face lacks is drawn by a fallback face, which no table here
    // knows: an em holds the ideographs and most scripts' letters.
    constexpr float kMissing = 1.0F;
    // Emoji and the other characters beyond the plane draw somewhat wider than an em.
    constexpr float kBeyondPlane = 1.5F;
    std::vector<float> ems(TextAdvances::kPlaneSize, kMissing);
    const qreal size = raw.isValid() ? raw.pixelSize() : 0;
    for (qsizetype i = 0; i < glyphs.size() && i < advances.size() && size > 0; ++i)
        if (glyphs[i] != 0)
            ems[static_cast<std::size_t>(i)] = static_cast<float>(advances[i].x() / size);
    return TextAdvances(std::move(ems), kBeyondPlane);
}

} // namespace

std::shared_ptr<const CellFaces> sheetCellFaces()
{
    // Fonts need a GUI application; without one nothing is drawn, so no widths are kept.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    static const auto faces =
        std::make_shared<const CellFaces>(CellFaces{.heading = advancesOf(QFont::Bold), .body = advancesOf(QFont::Normal)});
    return faces;
}

} // namespace compactra
