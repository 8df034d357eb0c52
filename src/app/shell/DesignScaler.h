#pragma once

#include <QObject>
#include <QQmlEngine>

namespace compactra {

// Scales the font sizes that follow the window's width against the 1366 × 768
// design size. Only a change of width notifies; the height plays no part.
class DesignScaler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY factorChanged)
    Q_PROPERTY(qreal factor READ factor NOTIFY factorChanged)
    Q_PROPERTY(int designWidth READ designWidth CONSTANT)
    Q_PROPERTY(int designHeight READ designHeight CONSTANT)

public:
    static constexpr qreal kDesignWidth = 1366;
    static constexpr qreal kDesignHeight = 768;

    using QObject::QObject;

    int designWidth() const { return kDesignWidth; }
    int designHeight() const { return kDesignHeight; }
    qreal windowWidth() const { return m_width; }
    void setWindowWidth(qreal width);
    qreal factor() const { return m_width / kDesignWidth; }

    // n × (window width ÷ 1366), unrounded and unbounded.
    Q_INVOKABLE qreal scaled(qreal n) const { return n * factor(); }

    // Scaled text is never drawn smaller than this, nor smaller than its design size
    // where that is smaller still: a narrow window would otherwise shrink it unreadably.
    static constexpr qreal kMinimumTextPixels = 11;
    // The pixel size a scaled font of design size n is drawn at for `factor`, unrounded.
    Q_INVOKABLE qreal scaledFontSize(qreal n, qreal factor) const;

Q_SIGNALS:
    void factorChanged();

private:
    qreal m_width = kDesignWidth;
};

} // namespace compactra
