#pragma once

#include "controllers/FileToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The Image tool: the picked picture re-encoded as a smaller JPEG.
class ImageCompressController : public compactra::FileToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString pickedFile READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString pickedFileName READ pickedName NOTIFY pickedChanged)
    Q_PROPERTY(QString resultFile READ resultPath NOTIFY resultChanged)
    Q_PROPERTY(double originalSize READ originalSize NOTIFY pickedChanged)
    Q_PROPERTY(double compressedSize READ compressedSize NOTIFY resultChanged)
    Q_PROPERTY(double savedPercent READ savedPercent NOTIFY resultChanged)
    Q_PROPERTY(QString savedPercentText READ savedPercentText NOTIFY resultChanged)
    // The file the preview shows: the result once there is one, else the picked file.
    // A new pick clears the result, so resultChanged covers both.
    Q_PROPERTY(QString previewFile READ previewFile NOTIFY resultChanged)

public:
    explicit ImageCompressController(const Services& services, QObject* parent = nullptr);

    QString pickedFile() const { return pickedPath(); }
    QString pickedFileName() const { return pickedName(); }
    QString resultFile() const { return resultPath(); }
    double originalSize() const { return static_cast<double>(originalBytes()); }
    double compressedSize() const { return static_cast<double>(resultBytes()); }
    double savedPercent() const { return outcome().savedPercent; }
    QString savedPercentText() const;
    QString previewFile() const { return hasResult() ? resultPath() : pickedPath(); }

    Q_INVOKABLE void pickImage() { pick(); }
    Q_INVOKABLE void compressImage() { compress(); }
    Q_INVOKABLE void downloadImage() { download(); }
    Q_INVOKABLE static QString formatFileSize(double bytes);

protected:
    Banner errorBanner(Step step, const QString& message) const override;
};

} // namespace compactra
