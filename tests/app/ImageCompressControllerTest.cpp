/*
 * Drives ImageCompressController through a Rig that wires fake platform services and a Notifier
 * into it and records every banner posted. Each test writes an image file, queues it as the file
 * picker's answer, picks it, then runs the asynchronous compression and waits until isLoading()
 * clears. Expected widths and file names pin down which size class each input falls in, when a
 * retry runs, and when the original file is kept. Other tests cover failure banners, downloads, a
 * new pick that overtakes a running job, and decimal size formatting.
 */
#include "FakeServices.h"
#include "Pictures.h"
#include "common/Files.h"
#include "controllers/ImageCompressController.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "platform/Notifier.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>


using namespace compactra;
using compactra::testing::FakePlatform;
using compactra::testing::gradientPicture;
using compactra::testing::noisePng;

namespace {

// One mebibyte, 1 048 576 bytes; the size classes below sit on whole multiples of it.
constexpr qint64 kMiB = 1 << 20;

// Fakes wired into Services, with every banner recorded.
struct Rig {
    FakePlatform platform;
    Notifier notifier{nullptr};
    // The controller reaches the picker, folders, clock, log, link launcher and banners only
    // through these fakes.
    Services services{&platform.filePicker, &platform.folders, &platform.clock, &platform.debugLog,
                      &platform.linkLauncher, &notifier};
    QList<Banner> banners;
    // Declared after services and notifier so those exist when the controller is constructed from
    // them.
    ImageCompressController controller{services};

    Rig()
    {
        // Appends every posted banner so tests can count them and check their fields in order.
        QObject::connect(&notifier, &Notifier::posted, [this](const Banner& banner) { banners << banner; });
    }

    QString write(const QString& name, const std::vector<std::byte>& bytes)
    {
        // Writes next to the temporary folder rather than inside it, so a result file in the
        // temporary folder can be told apart from the picked file.
        const QString path = QDir(platform.folders.temporary()).filePath("../" + name);
        writeFileAtomically(path.toStdString(), bytes);
        // Removes the "../" so the returned path equals what the controller reports for the pick.
        return QDir::cleanPath(path);
    }

    void pick(const QString& path)
    {
        // Queues the dialog's answer before pickImage consumes it; with no answer queued the pick
        // acts as a cancelled dialog.
        platform.filePicker.answers.push_back(path);
        controller.pickImage();
    }

    bool compress()
    {
        controller.compressImage();
        // Returns false if the job is still running after 20 s, which fails the calling QVERIFY.
        return QTest::qWaitFor([this] { return !controller.isLoading(); }, 20000);
    }
};

// A file of exactly `bytes`: the encoded picture, then zeros that decoders ignore.
std::vector<std::byte> padded(std::vector<std::byte> file, qint64 bytes)
{
    // Pads with zeros up to exactly `bytes`; a smaller `bytes` would truncate the file instead.
    file.resize(static_cast<std::size_t>(bytes), std::byte{0});
    return file;
}

int widthOf(const QString& jpeg)
{
    // Decodes the whole result file to check the width it was scaled to.
    return image::decode(readWholeFile(jpeg.toStdString())).width;
}

} // namespace

class ImageCompressControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pickOffersTheImageKindsAndClearsTheResult()
    {
        Rig rig;
        const QString picked = rig.write("photo.jpg", image::encodeJpeg(gradientPicture(300, 200), {.quality = 95}));
        rig.pick(picked);
        // The picker is offered exactly these extensions, in this order.
        QCOMPARE(rig.platform.filePicker.last.extensions, (QStringList{"jpg", "jpeg", "png", "svg", "webp", "heic", "bmp"}));
        QCOMPARE(rig.controller.pickedFile(), picked);
        QCOMPARE(rig.controller.pickedFileName(), QStringLiteral("photo.jpg"));
        QCOMPARE(rig.controller.originalSize(), static_cast<double>(QFileInfo(picked).size()));

        // A cancelled dialog leaves the previous pick in place.
        rig.controller.pickImage(); // no answer queued: the dialog was cancelled
        QCOMPARE(rig.controller.pickedFile(), picked);
    }

    void sizeClassBoundaries_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("width");
        // The 2400-wide source shrinks to 1280 just above 12 MiB, to 1600 at exactly 12 MiB, and
        // to 1920 at 6 MiB and at 3 MiB, so each size class includes its upper boundary.
        QTest::newRow("12 MiB + 1") << 12 * kMiB + 1 << 1280;
        QTest::newRow("12 MiB") << 12 * kMiB << 1600;
        QTest::newRow("6 MiB") << 6 * kMiB << 1920;
        QTest::newRow("3 MiB") << 3 * kMiB << 1920;
    }
    void sizeClassBoundaries()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, width);
        Rig rig;
        rig.pick(rig.write("big.jpg", padded(image::encodeJpeg(gradientPicture(2400, 1200), {.quality = 30}), bytes)));
        QVERIFY(rig.compress());
        QVERIFY(rig.controller.resultFile().startsWith(rig.platform.folders.temporary() + "/"));
        QVERIFY(QFileInfo(rig.controller.resultFile()).fileName().startsWith("compressed_"));
        QCOMPARE(widthOf(rig.controller.resultFile()), width);
        QCOMPARE(rig.controller.originalSize(), static_cast<double>(bytes));
        QCOMPARE(rig.controller.compressedSize(), static_cast<double>(QFileInfo(rig.controller.resultFile()).size()));
        // Saved percent is (original - compressed) / original × 100, using the padded size as the
        // original.
        QCOMPARE(rig.controller.savedPercent(), (bytes - rig.controller.compressedSize()) / bytes * 100);
        QVERIFY(rig.banners.isEmpty());
    }

    // A picture that re-encodes larger: retried above 1 MiB, kept as it is at 1 MiB.
    void retryOnlyAboveOneMebibyte()
    {
        Rig rig;
        // Random-noise pixels re-encode larger than the input; at exactly 1 MiB the controller
        // keeps the picked file as its result and reports 0.00%.
        rig.pick(rig.write("noise.png", padded(noisePng(2000, 2000), kMiB)));
        QVERIFY(rig.compress());
        QCOMPARE(rig.controller.resultFile(), rig.controller.pickedFile());
        QCOMPARE(rig.controller.compressedSize(), static_cast<double>(kMiB));
        QCOMPARE(rig.controller.savedPercentText(), QStringLiteral("0.00%"));

        // One byte more triggers the retry, which writes a compressed_retry_ file at width 1280.
        rig.pick(rig.write("noise2.png", padded(noisePng(2000, 2000), kMiB + 1)));
        QVERIFY(rig.compress());
        QVERIFY(rig.controller.resultFile().startsWith(rig.platform.folders.temporary() + "/"));
        QVERIFY(QFileInfo(rig.controller.resultFile()).fileName().startsWith("compressed_retry_"));
        QCOMPARE(widthOf(rig.controller.resultFile()), 1280);
    }

    void undecodableAndEmptyFilesFallBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
        QTest::newRow("empty") << QByteArray();
    }
    void undecodableAndEmptyFilesFallBack()
    {
        QFETCH(QByteArray, content);
        Rig rig;
        const auto* data = reinterpret_cast<const std::byte*>(content.constData());
        // Both rows use the same name, so the bytes, not the extension, decide that decoding
        // fails.
        const QString picked = rig.write("drawing.svg", std::vector<std::byte>(data, data + content.size()));
        rig.pick(picked);
        QVERIFY(rig.compress());
        QCOMPARE(rig.controller.resultFile(), picked);
        QCOMPARE(rig.controller.compressedSize(), static_cast<double>(content.size()));
        QCOMPARE(rig.controller.savedPercentText(), QStringLiteral("0.00%"));
        // The failed codec attempt logs one line and posts no banner; the original is kept as the
        // result.
        QCOMPARE(rig.platform.debugLog.lines.size(), 1);
        QVERIFY(rig.platform.debugLog.lines[0].startsWith("Image codec attempt failed: "));
        QVERIFY(rig.banners.isEmpty());

        rig.controller.downloadImage();
        // The copy's name is fixed by the fakes' state, so its exact path is known.
        const QString copy = *rig.platform.folders.downloads() + "/compressed_image_1700000000000.jpg";
        // The copy happens asynchronously, so the check polls until the file appears.
        QTRY_VERIFY(QFile::exists(copy));
        QCOMPARE(QFileInfo(copy).size(), content.size());
    }

    void bannersOfTheFailures()
    {
        Rig rig;
        // Compressing with nothing picked posts a top banner with black text and starts no job.
        rig.controller.compressImage();
        QCOMPARE(rig.banners.size(), 1);
        QCOMPARE(rig.banners[0].title, QStringLiteral("Error"));
        QCOMPARE(rig.banners[0].message, QStringLiteral("Please select an image first"));
        QCOMPARE(rig.banners[0].textColor, QColor(Qt::black));
        QVERIFY(!rig.banners[0].atBottom);

        // The picked file vanishes before compression: the outer failure, shown for 4 s.
        const QString picked = rig.write("gone.jpg", image::encodeJpeg(gradientPicture(64, 64), {.quality = 90}));
        rig.pick(picked);
        // Removed after picking but before compressing, so the failure happens inside the job.
        QFile::remove(picked);
        QVERIFY(rig.compress());
        QCOMPARE(rig.banners.size(), 2);
        QVERIFY(rig.banners[1].message.startsWith("Compression failed: "));
        // This failure banner stays 4 s, not the default 3 s.
        QCOMPARE(rig.banners[1].durationMs, 4000);
        QVERIFY(rig.platform.debugLog.lines.last().startsWith("Compression error details: "));
        QCOMPARE(rig.controller.resultFile(), QString());
    }

    void downloadWithoutFolderOrWithoutResult()
    {
        Rig rig;
        rig.pick(rig.write("photo.png", padded(image::encodeJpeg(gradientPicture(500, 400), {.quality = 95}), 200000)));
        QVERIFY(rig.compress());
        QVERIFY(!rig.controller.resultFile().isEmpty());

        // No Downloads folder: one banner, and nothing is copied.
        rig.platform.folders.hasDownloads = false;
        rig.controller.downloadImage();
        QCOMPARE(rig.banners.size(), 1);
        QCOMPARE(rig.banners[0].message, QStringLiteral("Could not access Downloads folder"));

        // Gone from the temporary folder: nothing happens and nothing is said.
        rig.platform.folders.hasDownloads = true;
        // With the result file gone, downloading posts nothing and copies nothing; the short wait
        // gives any asynchronous work time to show up.
        QFile::remove(rig.controller.resultFile());
        rig.controller.downloadImage();
        QTest::qWait(50);
        QCOMPARE(rig.banners.size(), 1);
        QVERIFY(QDir(*rig.platform.folders.downloads()).isEmpty());
    }

    // The result of a compression that a newer pick overtook never lands on the new file.
    void aPickDuringCompressionWins()
    {
        Rig rig;
        // Padded past 12 MiB, so the first job is a large one.
        const QString first = rig.write("first.jpg", padded(image::encodeJpeg(gradientPicture(3000, 2000), {.quality = 30}), 13 * kMiB));
        const QString second = rig.write("second.jpg", image::encodeJpeg(gradientPicture(200, 100), {.quality = 95}));
        rig.pick(first);
        rig.controller.compressImage();
        QVERIFY(rig.controller.isLoading());
        // A new pick clears loading at once, before the first job's completion could be delivered.
        rig.pick(second); // before the event loop could deliver anything
        QVERIFY(!rig.controller.isLoading());
        QCOMPARE(rig.controller.pickedFile(), second);
        // Let the first job end and whatever it posts be dropped.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        QCOMPARE(rig.controller.resultFile(), QString());
        QCOMPARE(rig.controller.compressedSize(), 0.0);
        QCOMPARE(rig.controller.originalSize(), static_cast<double>(QFileInfo(second).size()));
    }

    void formatFileSizeIsDecimal()
    {
        // Sizes use powers of 1000: 999999 rounds to "1000 KB" while 1000000 switches to "1.00
        // MB"; kilobytes carry no decimals.
        QCOMPARE(ImageCompressController::formatFileSize(0), QStringLiteral("0 KB"));
        QCOMPARE(ImageCompressController::formatFileSize(999999), QStringLiteral("1000 KB"));
        QCOMPARE(ImageCompressController::formatFileSize(1000000), QStringLiteral("1.00 MB"));
        QCOMPARE(ImageCompressController::formatFileSize(1499), QStringLiteral("1 KB"));
    }
};

QTEST_GUILESS_MAIN(ImageCompressControllerTest)
#include "ImageCompressControllerTest.moc"
