/*
 * Tests the PDF tool's screen on three generated files: a scan-like PDF of grainy JPEG pages, a
 * text PDF from writeTextPdf, and a file that is not a PDF at all. The photo test goes from the
 * empty screen through the pick, paging in the preview, the progress bar's colours while
 * compressing, the result rows and the download. The other two check that a text PDF is kept as
 * its own result, and that a failed compression returns to Compress Now with an error banner and a
 * debug log line.
 */
#include "Pdfs.h"
#include "Pictures.h"
#include "ScreenHarness.h"
#include "common/Files.h"
#include "controllers/PdfCompressController.h"
#include "image/JpegEncoder.h"
#include "pdf/ImagePagePdfWriter.h"
#include "platform/Notifier.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <random>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;

namespace {

// Scanned photo pages: pictures with grain at quality 95, far larger than our
// pages at 80.
QString writePhotoPdf(const QString& path, int pages)
{
    std::vector<pdf::RasterPage> rasters;
    // A fixed seed keeps the grain, and with it every file size, the same on each run.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int i = 0; i < pages; ++i) {
        image::Image picture = compactra::testing::gradientPicture(900, 1200);
        // Each 8-bit sample is shifted by -12 to 12 and clamped. The sum is done in int, so 250 +
        // 12 = 262 clamps to 255 rather than wrapping.
        for (std::uint8_t& sample : picture.frames[0].pixels)
            sample = static_cast<std::uint8_t>(std::clamp(sample + grain(random), 0, 255));
        // Each page records its source size, its pixel size and its JPEG bytes encoded at quality
        // 95.
        rasters.push_back({.source = {400, 533.33}, .pixelWidth = 900, .pixelHeight = 1200,
                           .jpeg = image::encodeJpeg(picture, {.quality = 95})});
    }
    // The writer draws pages at 1.5 × their source; these pages are 600 × 800 points.
    writeFileAtomically(path.toStdString(), pdf::writeImagePagePdf(rasters));
    return path;
}

} // namespace

class PdfScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pickCompressAndSave()
    {
        ScreenHarness app;
        const QString picked = writePhotoPdf(app.platform().folders.temporary() + "/../scan.pdf", 4);
        QVERIFY(app.openTool(QStringLiteral("tool-card-pdf")));
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("PDF Compression"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("No PDF selected"));
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Choose a PDF to start compression."));
        app.screenshot("pdf-empty");

        // pickFile returns the controller of the picked tool, or null if the pick failed.
        auto* controller = app.pickFile<PdfCompressController>(picked);
        QVERIFY(controller);
        QCOMPARE(app.platform().filePicker.last.extensions, (QStringList{"pdf"}));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("scan.pdf"));
        // Before compressing, only the original size row is shown.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{controller->originalSizeText()}));
        // The four grainy pages are expected to total at least a megabyte, shown with the MB unit.
        QVERIFY(controller->originalSizeText().endsWith(" MB"));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Now"));
        // The viewer's page view exists only once the file has loaded, so it is awaited.
        QTRY_VERIFY(app.find("previewPdfPages"));
        QTest::qWait(300); // the viewer draws its pages asynchronously
        QVERIFY(app.waitForFrame());
        app.screenshot("pdf-picked");

        // The viewer takes the keyboard, shows that it has it, and turns pages by keys.
        app.find("previewPdf")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(app.window(), Qt::Key_PageDown);
        // PageDown moves currentPage from 0 to 1, the second page.
        QTRY_COMPARE(app.find("previewPdfPages")->property("currentPage").toInt(), 1);
        QTest::qWait(300);
        QVERIFY(app.waitForFrame());
        app.screenshot("pdf-viewer-page-2");

        app.click(app.find("mainButton"));
        QVERIFY(controller->isLoading());
        // This tool shows a progress bar while compressing instead of the busy circle, and it
        // hides the action button.
        QQuickItem* bar = app.find("progressBar");
        QVERIFY(bar);
        QVERIFY(!app.find("mainButton"));
        // The bar in the scheme's colours: its track and its moving part, not the
        // basic style's greys.
        // The moving part appears with the first page done: drawn frames are looked
        // at until then.
        const QRect barArea = compactra::testing::sceneRectOf(bar);
        // Each call grabs a fresh frame and reports whether any pixel in the bar's area has
        // exactly the given colour. This lets the retrying wait below see new frames.
        const auto drawnIn = [&](QColor colour) {
            return !compactra::testing::inkBounds(app.grab(), barArea, [colour](const QColor& c) { return c == colour; }).isEmpty();
        };
        // The track colour must be drawn at once. The moving part's colour is awaited for up to 20
        // seconds.
        QVERIFY(drawnIn(QColor(0xF1, 0xF5, 0xF9)));
        QTRY_VERIFY_WITH_TIMEOUT(drawnIn(QColor(0x25, 0x63, 0xEB)), 20000);
        app.screenshot("pdf-compressing");

        // The whole compression is given up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 30000);
        QTRY_VERIFY(app.find("mainButton"));
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download"));
        // The result is a new file, not the picked PDF.
        QVERIFY(controller->resultPath().endsWith("/compressed_1700000000000.pdf"));
        // The viewer switches to showing the result.
        QCOMPARE(controller->previewFile(), controller->resultPath());
        const QStringList values = app.textsOf("sizeRowValue");
        QCOMPARE(values.size(), 3);
        // The compressed row matches getFileSize of the result, and the saving row is the ratio
        // with two decimals and a percent sign.
        QCOMPARE(values[1], PdfCompressController::getFileSize(controller->resultPath()));
        QCOMPARE(values[2], QString::number(controller->getCompressionRatio(), 'f', 2) + "%");
        // Re-encoding the quality-95 grain must save more than half of the original size.
        QVERIFY(controller->getCompressionRatio() > 50);
        QTest::qWait(300);
        QVERIFY(app.waitForFrame());
        app.screenshot("pdf-done");
        // "Compressed Size" is drawn in black.
        QQuickItem* compressedValue = nullptr;
        // Of all the size values, the one inside the compressed size row is taken.
        for (QQuickItem* value : app.findAll("sizeRowValue")) {
            if (app.find("compressedSizeRow")->isAncestorOf(value))
                compressedValue = value;
        }
        QVERIFY(compressedValue);
        // The darkest pixel drawn in that value's area must be pure black.
        QCOMPARE(compactra::testing::darkestIn(app.grab(), compactra::testing::sceneRectOf(compressedValue)), QColor(Qt::black));

        // The saving is read from the files at each frame drawn: a result grown on disk
        // shows its new share at the next frame, with nothing else changed.
        const QString shownBefore = app.textsOf("sizeRowValue")[2];
        {
            QFile result(controller->resultPath());
            QVERIFY(result.open(QIODevice::Append));
            // Appending a tenth of the original size as newline bytes grows the result, so the
            // saving must drop.
            result.write(QByteArray(QFileInfo(picked).size() / 10, '\n'));
        }
        // update asks for a new frame without changing any property, so only the per-frame read
        // can change the text.
        app.window()->update();
        QVERIFY(app.waitForFrame());
        const QString grown = QString::number(controller->getCompressionRatio(), 'f', 2) + "%";
        QVERIFY(grown != shownBefore);
        QCOMPARE(app.textsOf("sizeRowValue")[2], grown);

        app.click(app.find("mainButton"));
        // The download gets its own name, different from the result's compressed_ name.
        const QString copy = *app.platform().folders.downloads() + "/Compressed_PDF_1700000000000.pdf";
        QTRY_VERIFY(QFile::exists(copy));
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(controller->resultPath()).size());
        // A successful run writes nothing to the debug log.
        QVERIFY(app.platform().debugLog.lines.isEmpty());
    }

    void textPdfKeepsThePickedFile()
    {
        ScreenHarness app;
        const QString picked = app.platform().folders.temporary() + "/../letter.pdf";
        compactra::testing::writeTextPdf(picked.toStdString(), {{.text = "A short letter."}});
        QVERIFY(app.openTool(QStringLiteral("tool-card-pdf")));
        auto* controller = app.pickFile<PdfCompressController>(picked);
        QVERIFY(controller);
        app.click(app.find("mainButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 30000);
        QVERIFY(app.waitForFrame());
        // A text PDF yields no smaller file, so the picked file itself is the result.
        QCOMPARE(controller->resultPath(), picked);
        const QString size = controller->originalSizeText();
        // Equal sizes give a saving of 0.00%.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{size, size, "0.00%"}));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download"));
        app.screenshot("pdf-unchanged");
    }

    void failedCompressionOffersCompressAgain()
    {
        ScreenHarness app;
        // Named .pdf, ends with the end marker, and is still no PDF.
        const QString picked = compactra::testing::writeTestFile(app.platform().folders.temporary() + "/../broken.pdf",
                                                                 "not a PDF at all\n%%EOF\n");
        QVERIFY(app.openTool(QStringLiteral("tool-card-pdf")));
        auto* controller = app.pickFile<PdfCompressController>(picked);
        QVERIFY(controller);
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        app.click(app.find("mainButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 30000);
        // The banner can arrive after loading ends, so its count is awaited as well.
        QTRY_COMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Error"));
        QVERIFY2(banner.message.startsWith("Compression failed: the file is not a PDF document"), qPrintable(banner.message));
        // The log line is "Compression Error: " followed by the banner message without its
        // 20-character "Compression failed: " prefix.
        QCOMPARE(app.platform().debugLog.lines, (QStringList{"Compression Error: " + banner.message.mid(20)}));
        QVERIFY(app.waitForFrame());
        // After a failure the button reads Compress Now again, and only the original size row
        // remains.
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Now"));
        QCOMPARE(app.textsOf("sizeRowValue").size(), 1);
        app.screenshot("pdf-failed");
    }
};

QTEST_MAIN(PdfScreenTest)
#include "PdfScreenTest.moc"
