/*
 * Checks PreviewKinds::kindOf, which maps a file path to a preview-kind string from the extension
 * of its file name, without regard to case, and gives "unsupported" for anything unlisted.
 */
#include "shell/PreviewKinds.h"

#include <QTest>

using namespace compactra;

class PreviewKindsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindByExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::newRow("jpg") << "/p/a.jpg" << "picture";
        QTest::newRow("upper JPEG") << "/p/A.JPEG" << "picture";
        QTest::newRow("png") << "/p/a.png" << "picture";
        QTest::newRow("gif") << "/p/a.gif" << "picture";
        QTest::newRow("bmp") << "/p/a.bmp" << "picture";
        QTest::newRow("tiff") << "/p/a.tiff" << "picture";
        // Only listed extensions count; "tiff" is listed but "tif" and "webp" are not.
        QTest::newRow("tif is not listed") << "/p/a.tif" << "unsupported";
        QTest::newRow("webp is not listed") << "/p/a.webp" << "unsupported";
        QTest::newRow("pdf") << "/p/a.Pdf" << "pdf";
        QTest::newRow("docx") << "/p/a.docx" << "document";
        QTest::newRow("csv") << "/p/a.csv" << "table";
        QTest::newRow("txt") << "/p/a.txt" << "text";
        QTest::newRow("md") << "/p/a.md" << "markdown";
        QTest::newRow("mkv") << "/p/a.mkv" << "video";
        // A name with no dot has no extension, even if the name itself reads like one.
        QTest::newRow("no extension") << "/p/jpg" << "unsupported";
        // Only the file name is looked at, not the directories above it.
        QTest::newRow("folder named like a picture") << "/p.png/readme" << "unsupported";
        QTest::newRow("empty") << "" << "unsupported";
    }

    void kindByExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QCOMPARE(PreviewKinds::kindOf(path), kind);
    }
};

QTEST_GUILESS_MAIN(PreviewKindsTest)
#include "PreviewKindsTest.moc"
