#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace compactra {

class DebugLog;

// One font file that the program knows by name, length and SHA-256 digest.
struct FontFace {
    QString fileName; // "Inter-SemiBold.otf", as cached and downloaded
    qint64 length;
    QByteArray sha256; // raw digest bytes
};

struct FontSources {
    QString shippedFolder;  // the program's own files, usually ":/fonts"
    QString cacheFolder;    // faces downloaded by an earlier start
    QUrl server;            // where a missing face is fetched from: server + fileName
    std::vector<FontFace> faces;
};

// Makes the text faces available: shipped files first, then the cache, then a
// download that is accepted only when its length and digest are the expected ones.
// A face that cannot be had leaves the system's fallback font in place.
class FontProvider : public QObject {
    Q_OBJECT

public:
    FontProvider(FontSources sources, DebugLog& log, QObject* parent = nullptr);
    ~FontProvider() override;

    // Loads what is at hand at once and starts downloads for the rest;
    // `finished` follows when every face is loaded or given up.
    void load();

    QStringList loadedFaces() const { return m_loaded; }

Q_SIGNALS:
    void finished();

private:
    bool loadShipped(const FontFace& face);
    bool loadCached(const FontFace& face);
    void download(const FontFace& face);
    void downloaded(QNetworkReply* reply, const FontFace& face);
    bool install(const FontFace& face, const QByteArray& data, const QString& origin);
    void settle();

    FontSources m_sources;
    DebugLog& m_log;
    QNetworkAccessManager* m_network = nullptr;
    QStringList m_loaded;
    int m_pending = 0;
};

} // namespace compactra
