#pragma once

#include "controllers/SheetTableModel.h"
#include "shell/TaskRunner.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <string>

namespace compactra {

struct Services;

// The CSV tool's state and operations. The table is read and compacted on the
// TaskRunner; the compacted bytes stay in memory until they are saved.
class CsvCompressController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through Controllers")
    Q_PROPERTY(QString pickedFile READ pickedFile NOTIFY pickedFileChanged)
    Q_PROPERTY(QString pickedFileName READ pickedFileName NOTIFY pickedFileChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(compactra::SheetTableModel* tableRows READ tableRows CONSTANT)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnCountChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY pickedFileChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalSize NOTIFY pickedFileChanged)
    Q_PROPERTY(qint64 compressedSize READ compressedSize NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)

public:
    explicit CsvCompressController(const Services& services, QObject* parent = nullptr);

    QString pickedFile() const { return m_pickedFile; }
    QString pickedFileName() const;
    bool isLoading() const { return m_runner.busy(); }
    SheetTableModel* tableRows() { return &m_table; }
    int columnCount() const { return m_columnCount; }
    QString originalSizeText() const { return m_originalSizeText; }
    QString compressedSizeText() const { return m_compressedSizeText; }
    qint64 originalSize() const { return m_originalSize; }
    qint64 compressedSize() const { return m_compressedSize; }
    // "37.50% (1.50 KB saved)"
    QString compressionAmountText() const;
    bool hasCompressedData() const { return m_compressedData != nullptr; }

    Q_INVOKABLE void pickCsvFile();
    Q_INVOKABLE void processCsvFile(const QString& file);
    Q_INVOKABLE void compressCsvFile();
    Q_INVOKABLE void saveCompressedCsv();
    Q_INVOKABLE static QString getColumnLabel(int index);
    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE QString getCompressionSaved() const;

Q_SIGNALS:
    void pickedFileChanged();
    void isLoadingChanged();
    void columnCountChanged();
    void resultChanged();

private:
    void setResult(std::shared_ptr<const std::string> data);

    const Services& m_services;
    TaskRunner m_runner;
    SheetTableModel m_table;
    QString m_pickedFile;
    int m_columnCount = 0;
    QString m_originalSizeText;
    QString m_compressedSizeText;
    qint64 m_originalSize = 0;
    qint64 m_compressedSize = 0;
    std::shared_ptr<const std::string> m_compressedData;
};

} // namespace compactra
