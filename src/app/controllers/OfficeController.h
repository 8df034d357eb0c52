#pragma once

#include "shell/TaskRunner.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <string_view>

namespace compactra {

struct Services;

// What the Word and PowerPoint controllers share: the six values, the pick, the
// download and the figures. Each tool adds its own compression and its names.
class OfficeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Word and PowerPoint controllers share it")
    Q_PROPERTY(QString filePath READ filePath NOTIFY fileChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileChanged)
    Q_PROPERTY(QString compressedFilePath READ compressedFilePath NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalSize NOTIFY fileChanged)
    Q_PROPERTY(qint64 compressedSize READ compressedSize NOTIFY resultChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY fileChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)

public:
    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    QString compressedFilePath() const { return m_compressedFilePath; }
    qint64 originalSize() const { return m_originalSize; }
    qint64 compressedSize() const { return m_compressedSize; }
    bool isLoading() const { return m_isLoading; }
    // Share of the pictures done while compressing, 0 to 1; -1 when not known.
    double progress() const { return m_progress; }
    QString originalSizeText() const { return formatBytes(m_originalSize); }
    QString compressedSizeText() const { return formatBytes(m_compressedSize); }
    QString compressionAmountText() const;

    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE static QString formatBytes(qint64 bytes);

Q_SIGNALS:
    void fileChanged();
    void resultChanged();
    void isLoadingChanged();
    void progressChanged();

protected:
    OfficeController(const Services& services, QStringList extensions, QObject* parent);

    void pick();
    void download();
    // Starts `job` (given a progress callback) for the picked file, unless there is
    // none (then the banner `nothingPicked`); `onResult` sets the tool's result.
    template<typename Result, typename Job, typename OnResult>
    void compress(std::string_view nothingPicked, Job job, OnResult onResult)
    {
        if (!startCompression(nothingPicked))
            return;
        // The job reports pictures done; the runner throttles them on their way here.
        m_compression.run<Result>([job = std::move(job)](ProgressSink& sink) {
                                      return job([&sink](std::int64_t done, std::int64_t total) { sink.report(done, total); });
                                  },
                                  {.onResult = [this, onResult](Result result) {
                                       onResult(std::move(result));
                                       setLoading(false);
                                   },
                                   .onError = [this](const QString& description) { failCompression(description); },
                                   .onProgress = [this](qint64 done, qint64 total) { setProgress(total > 0 ? double(done) / double(total) : -1); }});
    }
    void setResult(const QString& path, qint64 size);
    void showBanner(const QString& title, const QString& message);
    const Services& services() const { return m_services; }

private:
    bool startCompression(std::string_view nothingPicked);
    void failCompression(const QString& description);
    void setLoading(bool loading);
    void setProgress(double progress);

    const Services& m_services;
    const QStringList m_extensions;
    TaskRunner m_compression;
    TaskRunner m_downloads;
    QString m_filePath;
    QString m_fileName;
    QString m_compressedFilePath;
    qint64 m_originalSize = 0;
    qint64 m_compressedSize = 0;
    bool m_isLoading = false;
    double m_progress = -1;
};

} // namespace compactra
