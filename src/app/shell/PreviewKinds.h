#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace compactra {

// Which view the file preview shows for a path, by its extension, case-insensitive:
// "picture", "pdf", "document", "table", "text", "markdown", "video" or "unsupported".
class PreviewKinds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString kindOf(const QString& path);
    Q_INVOKABLE static QUrl fileUrl(const QString& path) { return QUrl::fromLocalFile(path); }
    Q_INVOKABLE static QString fileName(const QString& path);
};

} // namespace compactra
