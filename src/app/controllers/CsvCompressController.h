#pragma once

#include "controllers/SheetToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The CSV tool. The table is read when a file is picked and compacted on the
// worker; the compacted bytes stay in memory until they are saved.
class CsvCompressController : public compactra::SheetToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")
    Q_PROPERTY(QString pickedFile READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString pickedFileName READ pickedName NOTIFY pickedChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalBytes NOTIFY pickedChanged)
    Q_PROPERTY(qint64 compressedSize READ resultBytes NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)

public:
    explicit CsvCompressController(const Services& services, QObject* parent = nullptr);

    QString pickedFile() const { return pickedPath(); }
    QString pickedFileName() const { return pickedName(); }
    QString originalSizeText() const;
    // Empty while there is no result.
    QString compressedSizeText() const;
    qint64 originalSize() const { return originalBytes(); }
    qint64 compressedSize() const { return resultBytes(); }
    // "37.50% (1.50 KB saved)"
    QString compressionAmountText() const;

    Q_INVOKABLE void pickCsvFile() { pick(); }
    Q_INVOKABLE void processCsvFile(const QString& file) { readTable(file); }
    Q_INVOKABLE void compressCsvFile() { compressTable(); }
    Q_INVOKABLE void saveCompressedCsv();
    Q_INVOKABLE static QString getColumnLabel(int index);
    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE QString getCompressionSaved() const;

protected:
    void picked() override;
    Banner errorBanner(Step step, const QString& message) const override;
};

} // namespace compactra
