/*
 * Loads each font face from the shipped folder, the cache or the server, and installs it into the
 * application font database. load tries the sources face by face. A downloaded reply is checked
 * against the expected length and digest, installed, then cached. settle emits finished once no
 * download is pending: at the end of load when none started, otherwise after the last reply.
 */
#include "shell/FontProvider.h"

#include "common/Error.h"
#include "common/Files.h"
#include "platform/PlatformServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <span>

namespace compactra {

namespace {

// A face is accepted only when both the byte count and the raw SHA-256 digest agree; the cheap
// length test fails first.
bool matches(const FontFace& face, const QByteArray& data)
{
    return data.size() == face.length
        && QCryptographicHash::hash(data, QCryptographicHash::Sha256) == face.sha256;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

FontProvider::FontProvider(FontSources sources, DebugLog& log, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_log(log)
{
}

FontProvider::~FontProvider() = default;

void FontProvider::load()
{
    for (const FontFace& face : m_sources.faces) {
        // Short-circuit: the cache is read only when no shipped file installed, and a download
        // starts only when both fail.
        if (!loadShipped(face) && !loadCached(face))
            download(face);
    }
    settle();
}

// Shipped files skip the length and digest check; the first matching name in folder order wins,
// and a failed install returns false so the cache is tried next.
bool FontProvider::loadShipped(const FontFace& face)
{
    // A shipped file is found by the end of its name, in either outline format, so
    // "Inter-Bold.otf" also matches a packaged "v4-Inter-Bold.ttf".
    const QString stem = face.fileName.left(face.fileName.lastIndexOf(u'.'));
    const QDir folder(m_sources.shippedFolder);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.endsWith(stem + QStringLiteral(".otf"), Qt::CaseInsensitive)
            || name.endsWith(stem + QStringLiteral(".ttf"), Qt::CaseInsensitive))
            return install(face, readAll(folder.filePath(name)), QStringLiteral("shipped"));
    }
    return false;
}

bool FontProvider::loadCached(const FontFace& face)
{
    const QString path = QDir(m_sources.cacheFolder).filePath(face.fileName);
    if (!QFile::exists(path))
        return false;
    const QByteArray data = readAll(path);
    // The damaged file is left in place; a successful download later writes the same path.
    if (!matches(face, data)) {
        m_log.write(QStringLiteral("Cached font %1 is damaged; fetching it again").arg(face.fileName));
        return false;
    }
    return install(face, data, QStringLiteral("cache"));
}

void FontProvider::download(const FontFace& face)
{
    // Without a valid server URL the face is given up at once and m_pending is not touched.
    if (!m_sources.server.isValid()) {
        m_log.write(QStringLiteral("Font %1 is unavailable; using the fallback font").arg(face.fileName));
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QUrl url = m_sources.server;
    // Server path "/fonts" and "Inter-Bold.otf" give "/fonts/Inter-Bold.otf"; a path already
    // ending in a slash gets no second one.
    url.setPath(url.path() + (url.path().endsWith(u'/') ? QString() : QStringLiteral("/")) + face.fileName);
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    // Counted before the reply can finish; the handler decrements only after handling the reply,
    // then settles, so finished follows the last reply.
    ++m_pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply, face] {
        downloaded(reply, face);
        reply->deleteLater();
        --m_pending;
        settle();
    });
}

void FontProvider::downloaded(QNetworkReply* reply, const FontFace& face)
{
    if (reply->error() != QNetworkReply::NoError) {
        m_log.write(QStringLiteral("Font %1 could not be downloaded (%2); using the fallback font")
                        .arg(face.fileName, reply->errorString()));
        return;
    }
    const QByteArray data = reply->readAll();
    if (!matches(face, data)) {
        m_log.write(QStringLiteral("Font %1 from the server has the wrong length or digest; using the fallback font")
                        .arg(face.fileName));
        return;
    }
    // Only data the font database accepted is written to the cache here.
    if (!install(face, data, QStringLiteral("download")))
        return;
    // A cache write failure is logged and otherwise ignored, since the font is already installed
    // for this run.
    try {
        QDir().mkpath(m_sources.cacheFolder);
        const auto* bytes = reinterpret_cast<const std::byte*>(data.constData());
        writeFileAtomically(QDir(m_sources.cacheFolder).filePath(face.fileName).toStdString(),
                            std::span(bytes, static_cast<std::size_t>(data.size())));
    } catch (const Error& error) {
        m_log.write(QStringLiteral("Font %1 could not be cached: %2").arg(face.fileName, QString::fromUtf8(error.what())));
    }
}

bool FontProvider::install(const FontFace& face, const QByteArray& data, const QString& origin)
{
    if (QFontDatabase::addApplicationFontFromData(data) < 0) {
        m_log.write(QStringLiteral("Font %1 from the %2 could not be loaded").arg(face.fileName, origin));
        return false;
    }
    m_loaded << face.fileName;
    return true;
}

void FontProvider::settle()
{
    if (m_pending == 0)
        Q_EMIT finished();
}

} // namespace compactra
