#pragma once

#include "shell/TaskRunner.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace compactra {

struct Services;

// The Text tool's state and operations; the work runs on the TaskRunner.
class TxtController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through Controllers")
    Q_PROPERTY(QString filePath READ filePath NOTIFY fileChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileChanged)
    Q_PROPERTY(QString compressedFilePath READ compressedFilePath NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalSize NOTIFY fileChanged)
    Q_PROPERTY(qint64 compressedSize READ compressedSize NOTIFY resultChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY fileChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)

public:
    explicit TxtController(const Services& services, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }
    QString fileName() const;
    QString compressedFilePath() const { return m_compressedFilePath; }
    qint64 originalSize() const { return m_originalSize; }
    qint64 compressedSize() const { return m_compressedSize; }
    bool isLoading() const { return m_runner.busy(); }
    QString previewText() const { return m_previewText; }
    QString originalSizeText() const { return formatBytes(m_originalSize); }
    QString compressedSizeText() const { return formatBytes(m_compressedSize); }
    QString compressionAmountText() const;

    Q_INVOKABLE void pickTxt();
    Q_INVOKABLE void compressTxt();
    Q_INVOKABLE void downloadTxt();
    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE static QString formatBytes(qint64 bytes);

Q_SIGNALS:
    void fileChanged();
    void resultChanged();
    void isLoadingChanged();
    void previewTextChanged();

private:
    void setResult(const QString& path, qint64 size);
    void setPreviewText(const QString& text);

    const Services& m_services;
    TaskRunner m_runner;
    QString m_filePath;
    QString m_compressedFilePath;
    qint64 m_originalSize = 0;
    qint64 m_compressedSize = 0;
    QString m_previewText;
};

} // namespace compactra
