#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace compactra {

// The engine's size and saving texts, for the screens.
class SizeFigures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString formatBytes(qint64 bytes);
    Q_INVOKABLE static double getCompressionRatio(qint64 originalBytes, qint64 resultBytes);
    Q_INVOKABLE static QString formatPercent(double ratio);
};

} // namespace compactra
