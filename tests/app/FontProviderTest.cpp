/*
 * Tests how FontProvider finds each listed face: first in a shipped folder, then in a cache
 * folder, and last by downloading it from a URL, with the outcome recorded in loadedFaces().
 * FontServer stands in for the download site on loopback and records every path asked for, so a
 * test can prove that no request was made. load() runs one provider to its finished signal and
 * returns the faces loaded along with the lines written to the debug log. faceFor() builds the
 * name, length and SHA-256 digest that a copy is checked against.
 */
#include "FakeServices.h"
#include "InterFaces.h"
#include "shell/FontProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace compactra;
using compactra::testing::RecordingDebugLog;

namespace {

// A tiny HTTP server on loopback that serves fixed bodies by path.
class FontServer : public QObject {
public:
    // Listens on a free loopback port; every pending connection is answered on readyRead, and each
    // socket deletes itself once disconnected.
    FontServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // A face named X is therefore requested as "/fonts/X", which is the key that bodies uses.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/fonts/").arg(m_server.serverPort())); }

    // Keyed by request path; a path with no entry gets a 404 with an empty body.
    QHash<QString, QByteArray> bodies;
    // Every requested path, in order of arrival.
    QStringList requests;

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // The request line "GET /fonts/Inter-Regular.otf HTTP/1.1" splits on spaces into method,
        // path and version; value(1) gives an empty path when there are fewer parts.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        requests << path;
        const auto body = bodies.find(path);
        const QByteArray status = body == bodies.end() ? "404 Not Found" : "200 OK";
        const QByteArray content = body == bodies.end() ? QByteArray() : *body;
        // Content-Length, then closing the connection, lets the client know where the body ends.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(content.size())
                      + "\r\nConnection: close\r\n\r\n" + content);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};

// Reads the face from the program's resources; if the open fails the result is empty, and
// initTestCase rejects it.
QByteArray realFace()
{
    QFile file(QStringLiteral(":/fonts/Inter-Regular.otf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FontFace faceFor(const QByteArray& data)
{
    // Name, byte length and SHA-256 digest: a copy must match all three, and the tests below
    // reject a body that is one byte short as well as one of the same length with the wrong
    // digest.
    return {QStringLiteral("Inter-Regular.otf"), data.size(), QCryptographicHash::hash(data, QCryptographicHash::Sha256)};
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class FontProviderTest : public QObject {
    Q_OBJECT

private:
    QByteArray m_face;

    struct Run {
        QStringList loaded;
        QStringList log;
    };

    // The provider and the log live only for this call. finished can already be emitted inside
    // load() when a shipped or cached copy is found, so the spy is checked before waiting up to
    // 5000 ms.
    Run load(const FontSources& sources)
    {
        RecordingDebugLog log;
        FontProvider provider(sources, log);
        QSignalSpy finished(&provider, &FontProvider::finished);
        provider.load();
        if (finished.isEmpty())
            finished.wait(5000);
        return {provider.loadedFaces(), log.lines};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_face = realFace();
        QVERIFY(!m_face.isEmpty());
    }

    void shippedFacesNeedNoNetwork()
    {
        QTemporaryDir shipped;
        writeFile(shipped.filePath(QStringLiteral("v4-Inter-Regular.otf")), m_face);
        FontServer server;
        // The sources are the shipped folder, the cache folder, the base URL and the faces;
        // "v4-Inter-Regular.otf" still matches because a face is found by the end of the file
        // name.
        const Run run = load({shipped.path(), shipped.filePath("cache"), server.url(), {faceFor(m_face)}});
        QCOMPARE(run.loaded, QStringList{"Inter-Regular.otf"});
        QVERIFY(server.requests.isEmpty());
    }

    // A shipped face is found by the end of its file name, "Inter-" with the weight
    // word, "Italic" for an italic face, and ".ttf" or ".otf".
    void shippedFacesAreFoundByTheNamingRule_data()
    {
        QTest::addColumn<QString>("shippedName");
        QTest::addColumn<bool>("found");
        QTest::newRow("otf") << "Inter-Regular.otf" << true;
        QTest::newRow("ttf") << "Inter-Regular.ttf" << true;
        QTest::newRow("prefixed, upper case") << "v4-INTER-REGULAR.TTF" << true;
        QTest::newRow("italic of the weight") << "Inter-RegularItalic.otf" << false;
        QTest::newRow("other weight") << "Inter-SemiBold.otf" << false;
        QTest::newRow("web font") << "Inter-Regular.woff2" << false;
    }

    void shippedFacesAreFoundByTheNamingRule()
    {
        QFETCH(QString, shippedName);
        QFETCH(bool, found);
        QTemporaryDir shipped;
        writeFile(shipped.filePath(shippedName), m_face);
        // With an empty URL nothing can be downloaded, so only the shipped name decides the
        // outcome.
        const Run run = load({shipped.path(), shipped.filePath("cache"), QUrl(), {faceFor(m_face)}});
        QCOMPARE(run.loaded, found ? QStringList{"Inter-Regular.otf"} : QStringList{});
    }

    // The program knows every weight from Thin to Black, upright and italic.
    void theProgramKnowsEveryWeightAndItalic()
    {
        QStringList expected;
        for (const char* weight : {"Thin", "ExtraLight", "Light", "Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
            expected << QStringLiteral("Inter-%1.otf").arg(QLatin1String(weight));
            expected << QStringLiteral("Inter-%1Italic.otf").arg(QLatin1String(weight));
        }
        QStringList names;
        for (const FontFace& face : interFaces())
            names << face.fileName;
        QCOMPARE(names, expected);
        // Each of them ships.
        const Run run = load({QStringLiteral(":/fonts"), QString(), QUrl(), interFaces()});
        QCOMPARE(run.loaded, expected);
    }

    void cachedFaceIsUsedWhenNothingShips()
    {
        QTemporaryDir root;
        // The cached copy uses the face's plain name; the shipped folder is never created.
        writeFile(root.filePath("cache/Inter-Regular.otf"), m_face);
        FontServer server;
        const Run run = load({root.filePath("shipped"), root.filePath("cache"), server.url(), {faceFor(m_face)}});
        QCOMPARE(run.loaded, QStringList{"Inter-Regular.otf"});
        QVERIFY(server.requests.isEmpty());
    }

    void verifiedDownloadIsLoadedAndCached()
    {
        QTemporaryDir root;
        // A damaged cached copy is replaced by a fresh download.
        writeFile(root.filePath("cache/Inter-Regular.otf"), m_face.left(100));
        FontServer server;
        server.bodies[QStringLiteral("/fonts/Inter-Regular.otf")] = m_face;
        const Run run = load({root.filePath("shipped"), root.filePath("cache"), server.url(), {faceFor(m_face)}});
        QCOMPARE(run.loaded, QStringList{"Inter-Regular.otf"});
        QCOMPARE(server.requests, QStringList{"/fonts/Inter-Regular.otf"});
        QFile cached(root.filePath("cache/Inter-Regular.otf"));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), m_face);
    }

    void rejectedDownloadsLeaveTheFallback_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("served");
        // Same length as the real face, so only the digest can reject it.
        QTest::newRow("wrong digest, same length") << QByteArray(m_face.size(), 'x') << true;
        QTest::newRow("truncated") << m_face.left(m_face.size() - 1) << true;
        QTest::newRow("not found") << QByteArray() << false;
    }

    void rejectedDownloadsLeaveTheFallback()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, served);
        QTemporaryDir root;
        FontServer server;
        if (served)
            server.bodies[QStringLiteral("/fonts/Inter-Regular.otf")] = body;
        const Run run = load({root.filePath("shipped"), root.filePath("cache"), server.url(), {faceFor(m_face)}});
        QVERIFY(run.loaded.isEmpty());
        QCOMPARE(run.log.size(), 1);
        QVERIFY(run.log.first().contains(QStringLiteral("fallback font")));
        // A rejected body is never written into the cache.
        QVERIFY(!QFile::exists(root.filePath("cache/Inter-Regular.otf")));
    }

    void unreachableServerLeavesTheFallback()
    {
        QTemporaryDir root;
        QUrl closed;
        {
            // When the server is destroyed at the end of this scope, its port is closed.
            FontServer server; // listen, then close: nobody answers on that port any more
            closed = server.url();
        }
        const Run run = load({root.filePath("shipped"), root.filePath("cache"), closed, {faceFor(m_face)}});
        QVERIFY(run.loaded.isEmpty());
        // A single log line for the failed face.
        QCOMPARE(run.log.size(), 1);
    }
};

QTEST_MAIN(FontProviderTest)
#include "FontProviderTest.moc"
