#include "FakeServices.h"
#include "Pictures.h"
#include "common/Files.h"
#include "controllers/CsvCompressController.h"
#include "controllers/DocxController.h"
#include "controllers/ExcelCompressController.h"
#include "controllers/ImageCompressController.h"
#include "controllers/PptxController.h"
#include "controllers/TxtController.h"
#include "image/JpegEncoder.h"
#include "platform/Notifier.h"
#include "platform/Services.h"
#include "xlsx/TextWorkbookWriter.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace compactra;
using compactra::testing::FakePlatform;
using Stage = FileToolController::Stage;

namespace {

std::vector<std::byte> bytesOf(const std::string& text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

// A package whose pictures keep a job busy for a while.
std::vector<std::byte> packageWithPictures(const std::string& mediaFolder, int pictures)
{
    std::vector<zip::ZipEntry> entries;
    const auto old = zip::DosDateTime::fromUnixTime(1000000000);
    entries.push_back(zip::ZipEntry::made("[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>"), old));
    for (int i = 0; i < pictures; ++i)
        entries.push_back(zip::ZipEntry::made(mediaFolder + "image" + std::to_string(i) + ".jpg",
                                              image::encodeJpeg(testing::gradientPicture(2400 + i, 1600), {.quality = 95}), old));
    return zip::writeArchive(entries);
}

// A workbook of `rows` rows of texts, written by our own writer.
std::vector<std::byte> workbook(int rows)
{
    xlsx::TextWorkbookWriter writer;
    for (int i = 0; i < rows; ++i) {
        const std::string number = std::to_string(i);
        const std::string longer = "some longer text " + number;
        const std::string_view texts[] = {" name ", number, "", longer};
        writer.appendRow(texts);
    }
    return writer.encode({});
}

// One file tool as the table below drives it: its controller, its verbs, and a
// small and a slow input.
struct ToolCase {
    std::function<std::unique_ptr<FileToolController>(const Services&)> make;
    const char* pick;
    const char* compress;
    const char* download;
    QString pickFailedPrefix;
    std::function<std::vector<std::byte>()> small;
    std::function<std::vector<std::byte>()> slow; // long enough to be overtaken
    QString extension;
    bool writesIntoTemporary; // the Excel tool holds its result in memory
    bool reportsProgress;
};

const std::map<QString, ToolCase>& toolCases()
{
    static const std::map<QString, ToolCase> cases = {
        {"image",
         {[](const Services& s) { return std::make_unique<ImageCompressController>(s); }, "pickImage", "compressImage",
          "downloadImage", "Failed to pick file: ",
          [] { return image::encodeJpeg(testing::gradientPicture(400, 300), {.quality = 98}); },
          [] {
              auto jpeg = image::encodeJpeg(testing::gradientPicture(4000, 3000), {.quality = 98});
              jpeg.resize(2 << 20, std::byte{0}); // retried too
              return jpeg;
          },
          ".png", true, false}},
        {"docx",
         {[](const Services& s) { return std::make_unique<DocxController>(s); }, "pickDocx", "compressDocx", "downloadDocx",
          "Failed to pick file: ", [] { return packageWithPictures("word/media/", 1); },
          [] { return packageWithPictures("word/media/", 12); }, ".docx", true, true}},
        {"pptx",
         {[](const Services& s) { return std::make_unique<PptxController>(s); }, "pickPptx", "compressPptx", "downloadPptx",
          "Failed to pick file: ", [] { return packageWithPictures("ppt/media/", 1); },
          [] { return packageWithPictures("ppt/media/", 12); }, ".pptx", true, true}},
        {"text",
         {[](const Services& s) { return std::make_unique<TxtController>(s); }, "pickTxt", "compressTxt", "downloadTxt",
          "Failed to pick file: ", [] { return bytesOf("a  b\n\n\n c \n"); },
          [] {
              std::string text;
              for (int i = 0; i < 1'500'000; ++i)
                  text += "some  words\t\tand   more \n\n";
              return bytesOf(text);
          },
          ".txt", true, false}},
        {"csv",
         {[](const Services& s) { return std::make_unique<CsvCompressController>(s); }, "pickCsvFile", "compressCsvFile",
          "saveCompressedCsv", "CSV Pick Error: ", [] { return bytesOf(" a , b ,,\nc,,\n"); },
          [] {
              std::string text;
              for (int i = 0; i < 1'000'000; ++i)
                  text += " cell , other ,, \n";
              return bytesOf(text);
          },
          ".csv", true, true}},
        {"excel",
         {[](const Services& s) { return std::make_unique<ExcelCompressController>(s); }, "pickFile", "compressExcelFile",
          "downloadCompressedFile", "Pick Error: ", [] { return workbook(3); }, [] { return workbook(400'000); }, ".xlsx",
          false, true}},
    };
    return cases;
}

// Fakes wired into Services, with every banner recorded, and the tool's controller.
struct Rig {
    explicit Rig(const ToolCase& tool)
        : tool(tool)
        , controller(tool.make(services))
    {
        QObject::connect(&notifier, &Notifier::posted, [this](const Banner& banner) { banners << banner; });
    }

    QString write(const QString& name, const std::vector<std::byte>& bytes)
    {
        const QString path = QDir::cleanPath(platform.folders.temporary() + "/../" + name + tool.extension);
        writeFileAtomically(path.toStdString(), bytes);
        return path;
    }
    void call(const char* verb) { QVERIFY(QMetaObject::invokeMethod(controller.get(), verb)); }
    void pick(const QString& path)
    {
        platform.filePicker.answers.push_back(path);
        call(tool.pick);
    }
    // Neither busy nor still reading the picked file.
    [[nodiscard]] bool idle()
    {
        return QTest::qWaitFor([this] { return !controller->isLoading() && controller->stage() != Stage::Reading; }, 30000);
    }
    bool temporaryIsEmpty() const { return QDir(platform.folders.temporary()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // No file anywhere in the temporary folder; the tool's own folder may stand there empty.
    bool noFileInTemporary() const
    {
        return !QDirIterator(platform.folders.temporary(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext();
    }

    const ToolCase& tool;
    FakePlatform platform;
    Notifier notifier{nullptr};
    Services services{&platform.filePicker, &platform.folders, &platform.clock, &platform.debugLog,
                      &platform.linkLauncher, &notifier};
    QList<Banner> banners;
    std::unique_ptr<FileToolController> controller;
};

// Until every job of the process has ended, dropped ones included, and what they
// posted has been delivered.
void drainJobs()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

class FileToolControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("tool");
        for (const auto& [name, tool] : toolCases())
            QTest::newRow(qPrintable(name)) << name;
    }

    // Empty, then Picked, Busy while the job runs (with progress where the tool
    // counts), Done with a result, and Busy again while the result is saved.
    void stagesFromPickToDownload()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        QSignalSpy progress(rig.controller.get(), &FileToolController::progressChanged);
        QCOMPARE(rig.controller->stage(), Stage::Empty);

        const QString picked = rig.write("small", rig.tool.small());
        rig.pick(picked);
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->stage(), Stage::Picked);
        QCOMPARE(rig.controller->pickedPath(), picked);
        QCOMPARE(rig.controller->originalBytes(), QFileInfo(picked).size());

        rig.call(rig.tool.compress);
        QCOMPARE(rig.controller->stage(), Stage::Busy);
        QVERIFY(rig.controller->isLoading());
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->stage(), Stage::Done);
        QVERIFY(rig.controller->hasResult());
        QVERIFY(rig.controller->resultBytes() > 0);
        if (rig.tool.reportsProgress)
            QCOMPARE(rig.controller->progress(), 1.0);
        else
            QCOMPARE(progress.count(), 0);

        rig.call(rig.tool.download);
        QCOMPARE(rig.controller->stage(), Stage::Busy);
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->stage(), Stage::Done);
        QCOMPARE(QDir(*rig.platform.folders.downloads()).entryList(QDir::Files).size(), 1);
        for (const Banner& banner : rig.banners)
            QVERIFY2(banner.title != "Error", qPrintable(banner.message));
    }

    // A pick whose length cannot be read changes nothing and says why.
    void aFailedPickKeepsTheEarlierFile()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        const QString picked = rig.write("small", rig.tool.small());
        rig.pick(picked);
        QVERIFY(rig.idle());
        QSignalSpy changed(rig.controller.get(), &FileToolController::pickedChanged);

        rig.pick(QDir::cleanPath(rig.platform.folders.temporary() + "/../missing" + rig.tool.extension));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.controller->pickedPath(), picked);
        QCOMPARE(rig.controller->originalBytes(), QFileInfo(picked).size());
        QCOMPARE(rig.controller->stage(), Stage::Picked);
        QCOMPARE(rig.banners.size(), 1);
        QVERIFY2(rig.banners[0].message.startsWith(rig.tool.pickFailedPrefix), qPrintable(rig.banners[0].message));

        rig.call(rig.tool.pick); // the dialog was cancelled
        QCOMPARE(rig.controller->pickedPath(), picked);
        QCOMPARE(rig.banners.size(), 1);
    }

    // The dialog names its types and opens in Documents (Pictures for the Image
    // tool) until something is picked; then where the last pick of the run was,
    // dropped files included.
    void theDialogNamesItsTypesAndOpensWhereTheLastPickWas()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        rig.call(rig.tool.pick); // cancelled
        const FileDialog& dialog = rig.platform.filePicker.last;
        QCOMPARE(dialog.startFolder, tool == "image" ? rig.platform.folders.pictures() : rig.platform.folders.documents());
        const QHash<QString, QString> names{{"image", "Images"},   {"docx", "Word documents"}, {"pptx", "PowerPoint presentations"},
                                            {"text", "Text files"}, {"csv", "CSV files"},       {"excel", "Excel workbooks"}};
        QCOMPARE(dialog.typesName, names.value(tool));

        const QString dropped = rig.write("small", rig.tool.small());
        rig.controller->pickPath(dropped);
        QVERIFY(rig.idle());
        rig.call(rig.tool.pick);
        QCOMPARE(rig.platform.filePicker.last.startFolder, QFileInfo(dropped).absolutePath());
    }

    // A file dropped on the screen (or named when the program starts) is picked as
    // the dialog would pick it, its extension in any case; one the dialog would not
    // offer gets the pick-failure banner and changes nothing; a drop while a job runs
    // is a new pick.
    void aDroppedFileIsPickedAsIfChosen()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        const QString slow = rig.write("slow", rig.tool.slow());
        const QString shouting = rig.write("SMALL", rig.tool.small());
        const QString upper = shouting.left(shouting.size() - rig.tool.extension.size()) + rig.tool.extension.toUpper();
        QVERIFY(QFile::rename(shouting, upper));
        const QString wrong = QDir::cleanPath(rig.platform.folders.temporary() + "/../archive.rar");
        writeFileAtomically(wrong.toStdString(), bytesOf("not this tool's"));

        rig.controller->pickDropped(QUrl::fromLocalFile(slow));
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->pickedPath(), slow);
        rig.call(rig.tool.compress);
        QVERIFY(rig.controller->isLoading());

        rig.controller->pickPath(upper);
        drainJobs();
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->pickedPath(), upper);
        QVERIFY(!rig.controller->hasResult());

        QSignalSpy changed(rig.controller.get(), &FileToolController::pickedChanged);
        rig.controller->pickDropped(QUrl::fromLocalFile(wrong));
        rig.controller->pickDropped(QUrl(QStringLiteral("https://example.com/report")));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.controller->pickedPath(), upper);
        QCOMPARE(rig.banners.size(), 2);
        QCOMPARE(rig.banners[0].message, rig.tool.pickFailedPrefix + "archive.rar is not a file this tool takes");
        QVERIFY2(rig.banners[1].message.startsWith(rig.tool.pickFailedPrefix), qPrintable(rig.banners[1].message));
    }

    // A newer pick cancels the running job: its result never lands and it leaves
    // nothing in the temporary folder.
    void aNewerPickDropsAndCancelsTheRunningJob()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        const QString slow = rig.write("slow", rig.tool.slow());
        const QString small = rig.write("small", rig.tool.small());
        rig.pick(slow);
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        QVERIFY(rig.controller->isLoading());

        rig.pick(small); // before the event loop could deliver anything
        drainJobs();
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->pickedPath(), small);
        QCOMPARE(rig.controller->originalBytes(), QFileInfo(small).size());
        QCOMPARE(rig.controller->stage(), Stage::Picked);
        QVERIFY(!rig.controller->hasResult());
        QCOMPARE(rig.controller->resultBytes(), 0);
        QVERIFY(rig.banners.isEmpty());
        if (rig.tool.writesIntoTemporary)
            QVERIFY(rig.noFileInTemporary());
    }

    // Leaving the screen (or closing the window) destroys the controller: its job
    // stops and removes what it wrote.
    void aReleasedControllerStopsItsJob()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        rig.pick(rig.write("slow", rig.tool.slow()));
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        rig.controller.reset();
        drainJobs();
        QVERIFY(rig.banners.isEmpty());
        if (rig.tool.writesIntoTemporary)
            QVERIFY(rig.temporaryIsEmpty());
    }

    // A tool's results go when the tool is closed, not when the program quits: what
    // four visits to a tool left before stayed until then. A download in flight keeps
    // its source until it has copied it.
    void aClosedToolLeavesNothingInTemporary()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        rig.pick(rig.write("small", rig.tool.small()));
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        QVERIFY(rig.idle());
        QVERIFY(rig.controller->hasResult());
        if (rig.tool.writesIntoTemporary)
            QVERIFY(!rig.noFileInTemporary());

        rig.call(rig.tool.download);
        rig.controller.reset();
        drainJobs();
        QVERIFY(rig.temporaryIsEmpty());
        QCOMPARE(QDir(*rig.platform.folders.downloads()).entryList(QDir::Files).size(), 1);
        for (const Banner& banner : rig.banners)
            QVERIFY2(banner.title != "Error", qPrintable(banner.message));
    }

    // Without a Downloads folder, the tools that fall back to Documents make it when a
    // download goes there, and not before.
    void documentsAreMadeForADownloadOnly()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(toolCases().at(tool));
        const tools::ToolDescriptor* descriptor = tools::findTool(tool.toStdString());
        QVERIFY(descriptor);
        if (descriptor->withoutDownloads != tools::WithoutDownloads::UseDocuments)
            QSKIP("this tool refuses without Downloads");
        rig.platform.folders.hasDownloads = false;
        QVERIFY(QDir(rig.platform.folders.documents()).removeRecursively());
        rig.call(rig.tool.pick); // cancelled
        rig.pick(rig.write("small", rig.tool.small()));
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        QVERIFY(rig.idle());
        QVERIFY(!QFileInfo::exists(rig.platform.folders.documents()));

        rig.call(rig.tool.download);
        QVERIFY(rig.idle());
        QCOMPARE(QDir(rig.platform.folders.documents()).entryList(QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(FileToolControllerTest)
#include "FileToolControllerTest.moc"
