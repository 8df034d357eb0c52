#pragma once

#include "controllers/FileToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The PDF tool: every page of the picked PDF rendered to a JPEG picture, in a new
// PDF kept when smaller.
class PdfCompressController : public compactra::FileToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString pickedFile READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString pickedFileName READ pickedName NOTIFY pickedChanged)
    Q_PROPERTY(QString resultFile READ resultPath NOTIFY resultChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)
    // The file the preview shows: the result once there is one, else the picked file.
    Q_PROPERTY(QString previewFile READ previewFile NOTIFY previewChanged)

public:
    explicit PdfCompressController(const Services& services, QObject* parent = nullptr);

    QString originalSizeText() const;
    // Empty until a compression has ended.
    QString compressedSizeText() const;
    QString compressionAmountText() const;
    QString previewFile() const { return m_previewFile; }

    Q_INVOKABLE void pickPdf() { pick(); }
    Q_INVOKABLE void compressPdf() { compress(); }
    Q_INVOKABLE void savePdf() { download(); }
    // The file's current length as "1023 B", "1.00 KB", "1.00 MB"; "0 B" when it has none.
    Q_INVOKABLE static QString getFileSize(const QString& path);
    // The saving between the picked file's and the result's current lengths, 0 to 100.
    Q_INVOKABLE double getCompressionRatio() const;
    // Rebuilds the preview for `path`.
    Q_INVOKABLE void initPdfController(const QString& path);

Q_SIGNALS:
    void previewChanged();

protected:
    void picked() override { initPdfController(pickedPath()); }
    void compressed() override;
    Banner errorBanner(Step step, const QString& message) const override;

private:
    QString m_previewFile;
};

} // namespace compactra
