#pragma once

#include "shell/TaskRunner.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace compactra {

struct Services;

// The Image tool's state and operations. Compression runs on the TaskRunner; a new
// pick wins over a compression still running, whose result is then dropped.
class ImageCompressController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through Controllers")
    Q_PROPERTY(QString pickedFile READ pickedFile NOTIFY pickedFileChanged)
    Q_PROPERTY(QString pickedFileName READ pickedFileName NOTIFY pickedFileChanged)
    Q_PROPERTY(QString resultFile READ resultFile NOTIFY resultFileChanged)
    Q_PROPERTY(double originalSize READ originalSize NOTIFY originalSizeChanged)
    Q_PROPERTY(double compressedSize READ compressedSize NOTIFY compressedSizeChanged)
    Q_PROPERTY(double savedPercent READ savedPercent NOTIFY savedPercentChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString savedPercentText READ savedPercentText NOTIFY savedPercentChanged)

public:
    explicit ImageCompressController(const Services& services, QObject* parent = nullptr);

    QString pickedFile() const { return m_pickedFile; }
    QString pickedFileName() const;
    QString resultFile() const { return m_resultFile; }
    double originalSize() const { return m_originalSize; }
    double compressedSize() const { return m_compressedSize; }
    double savedPercent() const { return m_savedPercent; }
    bool isLoading() const { return m_isLoading; }
    QString savedPercentText() const;

    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void compressImage();
    Q_INVOKABLE void downloadImage();
    Q_INVOKABLE static QString formatFileSize(double bytes);

Q_SIGNALS:
    void pickedFileChanged();
    void resultFileChanged();
    void originalSizeChanged();
    void compressedSizeChanged();
    void savedPercentChanged();
    void isLoadingChanged();

private:
    void setResult(const QString& file, double compressedSize, double savedPercent);
    void setOriginalSize(double bytes);
    void setLoading(bool loading);
    void showError(const QString& message, int durationMs = 0);

    const Services& m_services;
    TaskRunner m_compression;
    TaskRunner m_downloads;
    QString m_pickedFile;
    QString m_resultFile;
    double m_originalSize = 0;
    double m_compressedSize = 0;
    double m_savedPercent = 0;
    bool m_isLoading = false;
};

} // namespace compactra
