/*
 * Qt Test cases that drive the image compression screen through ScreenHarness, as a user would,
 * and take a screenshot at each state. One case picks a large JPEG, compresses it and downloads
 * the result; the other picks an SVG the preview cannot show. In both cases the file picker's
 * answer must be queued before "shellAction" is clicked, and the controller is looked up from the
 * shell's registry once the tool page is open.
 */
#include "Corpus.h"
#include "ScreenHarness.h"
#include "common/Files.h"
#include "controllers/ImageCompressController.h"
#include "image/ImageDecoder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML plugin so that the harness can create the screens' QML types.
Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

namespace {

// A real photo (the corpus's 1800 × 1200 EXIF sample) padded to 13 MB, so that it
// falls into the largest size class and takes a moment to compress.
QByteArray photo()
{
    const auto folder = compactra::testing::corpusFolder("jpeg");
    // Without the corpus the result is empty, and the test then skips instead of failing.
    if (!folder)
        return {};
    QFile file(QString::fromStdString((*folder / "exif-orientation/Landscape_1.jpg").string()));
    // A file that cannot be opened also gives an empty array, which leads to the same skip.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ImageScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pickCompressAndDownload()
    {
        QByteArray content = photo();
        if (content.isEmpty())
            QSKIP("corpus not present");
        // Pads with zero bytes up to exactly 13,000,000 bytes, which the size row shows as "13.00
        // MB".
        content.append(QByteArray(13'000'000 - content.size(), '\0'));
        ScreenHarness app;
        const QString picked = writeTestFile(app.platform().folders.temporary() + "/../waterfall.jpg", content);

        app.click(app.find(QStringLiteral("tool-card-image")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("Image Compression"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("No image selected"));
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Choose an image to start compression."));
        app.screenshot("image-empty");

        // The fake picker hands out this queued path when the click below opens it.
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        auto* controller = app.shell().registry().find<ImageCompressController>();
        QVERIFY(controller);
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("waterfall.jpg"));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Now"));
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"13.00 MB"}));
        QTRY_VERIFY(app.find("previewPicture"));
        QTRY_COMPARE(app.find("previewPicture")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(app.waitForFrame());
        app.screenshot("image-picked");

        // Bindings follow isLoading at once, and grabbing renders without running the
        // event loop, so the result cannot arrive before this state is seen.
        app.click(app.find("mainButton"));
        // Checked right after the click, before any event loop runs, while the compression is
        // still in progress.
        QVERIFY(controller->isLoading());
        QVERIFY(app.find("progressBar"));
        QVERIFY(!app.find("mainButton"));
        app.screenshot("image-compressing");

        // Compressing 13 MB may take a while, so the wait is allowed up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 20000);
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download"));
        const QStringList values = app.textsOf("sizeRowValue");
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0], QStringLiteral("13.00 MB"));
        // The expected texts come from the controller's own formatting, so the test follows
        // whatever sizes the encoder produces.
        QCOMPARE(values[1], ImageCompressController::formatFileSize(controller->compressedSize()));
        QCOMPARE(values[2], controller->savedPercentText());
        const image::Image result = image::decode(readWholeFile(controller->resultFile().toStdString()));
        // 1800 × 1200 scaled to a width of 1280 keeps its aspect ratio: 1200 × 1280 / 1800 =
        // 853.3, so the height is 853.
        QCOMPARE(result.width, 1280);
        QCOMPARE(result.height, 853);
        // The preview reloads to show the result, so it must reach Ready again before the
        // screenshot.
        QTRY_COMPARE(app.find("previewPicture")->property("status").toInt(), 1);
        QVERIFY(app.waitForFrame());
        app.screenshot("image-done");

        app.click(app.find("mainButton"));
        // The download name carries a fixed number, so the harness must give that same number on
        // every run.
        const QString copy = *app.platform().folders.downloads() + "/compressed_image_1700000000000.jpg";
        QTRY_VERIFY(QFile::exists(copy));
        // The downloaded copy must have the same size as the controller's result file.
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(controller->resultFile()).size());
        QVERIFY(app.platform().debugLog.lines.isEmpty());
    }

    void unsupportedPreviewAndFallback()
    {
        ScreenHarness app;
        const QString picked = writeTestFile(app.platform().folders.temporary() + "/../logo.svg",
                                             "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>");
        app.click(app.find(QStringLiteral("tool-card-image")));
        QVERIFY(app.settle());
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("previewUnsupported")), QStringLiteral("File type not supported"));
        app.click(app.find("mainButton"));
        auto* controller = app.shell().registry().find<ImageCompressController>();
        QTRY_VERIFY(!controller->isLoading());
        QVERIFY(app.waitForFrame());
        // An unsupported file still completes: both sizes read "0 KB" and the saving "0.00%".
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"0 KB", "0 KB", "0.00%"}));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download"));
        app.screenshot("image-unchanged");
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(ImageScreenTest)
#include "ImageScreenTest.moc"
