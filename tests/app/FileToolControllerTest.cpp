#include "FakeServices.h"
#include "Pdfs.h"
#include "Pictures.h"
#include "CliTools.h"
#include "common/Files.h"
#include "controllers/ControllerSupport.h"
#include "controllers/FileToolController.h"
#include "controllers/ToolCatalog.h"
#include "image/JpegEncoder.h"
#include "pdf/ImagePagePdfWriter.h"
#include "platform/Notifier.h"
#include "platform/Services.h"
#include "xlsx/TextWorkbookWriter.h"
#include "zip/ZipWriter.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

using namespace compactra;
using compactra::testing::FakePlatform;
using Stage = FileToolController::Stage;

namespace {

std::vector<std::byte> bytesOf(const std::string& text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

// An archive of `pictures` photos in `mediaFolder`, with one text beside them: a
// package for the Office tools, a plain archive for the ZIP tool.
std::vector<std::byte> archiveWithPictures(const std::string& mediaFolder, int pictures)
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

// Scanned photo pages with grain, which take the render workers a while.
std::vector<std::byte> photoPdf(int pages)
{
    std::vector<pdf::RasterPage> rasters;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int i = 0; i < pages; ++i) {
        image::Image picture = testing::gradientPicture(900, 1200);
        for (std::uint8_t& sample : picture.frames[0].pixels)
            sample = static_cast<std::uint8_t>(std::clamp(sample + grain(random), 0, 255));
        rasters.push_back({.source = {400, 533.33}, .pixelWidth = 900, .pixelHeight = 1200,
                           .jpeg = image::encodeJpeg(picture, {.quality = 95})});
    }
    return pdf::writeImagePagePdf(rasters);
}

std::vector<std::byte> letterPdf()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("letter-" + std::to_string(QCoreApplication::applicationPid()) + ".pdf");
    testing::writeTextPdf(path, {{.text = "A short letter."}});
    std::vector<std::byte> bytes = readWholeFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// Words that deflate slowly at the strongest level: enough of them keep the Folder
// tool busy for a while.
std::string prose(int words, unsigned seed)
{
    static const char* const kWords[] = {"the", "archive", "keeps", "every", "folder", "and", "file", "below", "its", "top"};
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < words; ++i)
        text += std::string(kWords[random() % 10]) + (random() % 11 == 0 ? "\n" : " ");
    return text;
}

// What one input of a tool's table is made of: a file's bytes, or for the Folder
// tool the files of a folder.
using Files = std::vector<std::pair<QString, std::vector<std::byte>>>;

// One file tool as the table below drives it: its verbs, and a small and a slow input.
struct ToolCase {
    const char* pick;
    const char* compress;
    const char* download;
    QString pickFailedPrefix;
    QString typesName;
    std::function<Files()> small;
    std::function<Files()> slow; // long enough to be overtaken
    QString extension;
    bool writesIntoTemporary; // the Excel tool holds its result in memory
    // Where the bar stands after a compress step: its share counted to the end, or
    // not known (the ZIP tool measures its list again after it); none when the tool
    // never reports progress.
    std::optional<double> progressAfterCompress;
};

Files file(std::vector<std::byte> bytes)
{
    return {{QString(), std::move(bytes)}};
}

const std::map<QString, ToolCase>& toolCases()
{
    static const std::map<QString, ToolCase> cases = {
        {"image",
         {"pickImage", "compressImage", "downloadImage", "Failed to pick file: ", "Images",
          [] { return file(image::encodeJpeg(testing::gradientPicture(400, 300), {.quality = 98})); },
          [] {
              auto jpeg = image::encodeJpeg(testing::gradientPicture(4000, 3000), {.quality = 98});
              jpeg.resize(2 << 20, std::byte{0}); // retried too
              return file(jpeg);
          },
          ".png", true, std::nullopt}},
        {"pdf",
         {"pickPdf", "compressPdf", "savePdf", "Failed to pick PDF: ", "PDF documents", [] { return file(letterPdf()); },
          [] { return file(photoPdf(16)); }, ".pdf", true, 1.0}},
        {"docx",
         {"pickDocx", "compressDocx", "downloadDocx", "Failed to pick file: ", "Word documents",
          [] { return file(archiveWithPictures("word/media/", 1)); }, [] { return file(archiveWithPictures("word/media/", 12)); },
          ".docx", true, 1.0}},
        {"pptx",
         {"pickPptx", "compressPptx", "downloadPptx", "Failed to pick file: ", "PowerPoint presentations",
          [] { return file(archiveWithPictures("ppt/media/", 1)); }, [] { return file(archiveWithPictures("ppt/media/", 12)); },
          ".pptx", true, 1.0}},
        {"zip",
         {"pickZip", "compressZip", "downloadZip", "Failed to pick ZIP: ", "ZIP archives",
          [] { return file(archiveWithPictures("photos/", 1)); }, [] { return file(archiveWithPictures("photos/", 12)); },
          ".zip", true, -1.0}},
        {"folder",
         {"pickFolder", "compressFolder", "downloadCompressedFolder", "Failed to pick folder: ", QString(),
          [] { return Files{{"notes.txt", bytesOf(prose(200, 1))}, {"deeper/more.txt", bytesOf(prose(100, 2))}}; },
          [] {
              Files files;
              for (int i = 0; i < 16; ++i)
                  files.push_back({QStringLiteral("part%1/text.txt").arg(i), bytesOf(prose(200'000, i))});
              return files;
          },
          QString(), true, 1.0}},
        {"text",
         {"pickTxt", "compressTxt", "downloadTxt", "Failed to pick file: ", "Text files", [] { return file(bytesOf("a  b\n\n\n c \n")); },
          [] {
              std::string text;
              for (int i = 0; i < 1'500'000; ++i)
                  text += "some  words\t\tand   more \n\n";
              return file(bytesOf(text));
          },
          ".txt", true, std::nullopt}},
        {"csv",
         {"pickCsvFile", "compressCsvFile", "saveCompressedCsv", "CSV Pick Error: ", "CSV files",
          [] { return file(bytesOf(" a , b ,,\nc,,\n")); },
          [] {
              std::string text;
              for (int i = 0; i < 1'000'000; ++i)
                  text += " cell , other ,, \n";
              return file(bytesOf(text));
          },
          ".csv", true, 1.0}},
        {"excel",
         {"pickFile", "compressExcelFile", "downloadCompressedFile", "Pick Error: ", "Excel workbooks",
          [] { return file(workbook(3)); }, [] { return file(workbook(400'000)); }, ".xlsx", false, 1.0}},
    };
    return cases;
}

// A file's length, or the total of the files below a folder.
qint64 sizeOf(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return QFileInfo(path).size();
    qint64 total = 0;
    for (QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        total += QFileInfo(it.next()).size();
    return total;
}

// Fakes wired into Services, with every banner recorded, and the tool's controller.
struct Rig {
    explicit Rig(const QString& id)
        : descriptor(*tools::findTool(id.toStdString()))
        , tool(toolCases().at(id))
    {
        // The controller the tool's screen gets: the window's entry for the tool makes it.
        const ToolEntry* entry = findToolEntry(descriptor.key);
        if (!entry)
            return;
        controller.reset(qobject_cast<FileToolController*>(entry->route.controller(services).release()));
        QObject::connect(&notifier, &Notifier::posted, [this](const Banner& banner) { banners << banner; });
        // The list and table models are held to the model rules all along.
        for (const char* name : {"files", "tableRows"}) {
            if (auto* model = controller->property(name).value<QAbstractItemModel*>())
                new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        }
    }

    // The input `name` (a file with the tool's extension, or a folder) beside the
    // temporary folder.
    QString write(const QString& name, const Files& files)
    {
        const QString path = QDir::cleanPath(platform.folders.temporary() + "/../" + name + tool.extension);
        for (const auto& [inner, bytes] : files) {
            const QString target = inner.isEmpty() ? path : path + "/" + inner;
            QDir().mkpath(QFileInfo(target).absolutePath());
            writeFileAtomically(target.toStdString(), bytes);
        }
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
        return QTest::qWaitFor([this] { return !controller->isLoading() && controller->stage() != Stage::Reading; }, 60000);
    }
    bool temporaryIsEmpty() const { return QDir(platform.folders.temporary()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // No result file anywhere in the temporary folder; the tool's own folder and what a
    // pick extracted (the ZIP tool's files) may stand there.
    bool noFileInTemporary() const
    {
        QDirIterator files(platform.folders.temporary(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            if (!files.next().contains("/extracted_"))
                return false;
        return true;
    }

    const tools::ToolDescriptor& descriptor;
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
    // Every engine tool, each with its case below and its entry in the window.
    void initTestCase()
    {
        for (const tools::ToolDescriptor& tool : tools::toolDescriptors()) {
            const QString id = QString::fromUtf8(tool.id.data(), static_cast<qsizetype>(tool.id.size()));
            QVERIFY2(toolCases().contains(id), qPrintable(id + " has no case in this table"));
            QVERIFY2(findToolEntry(tool.key), qPrintable(id + " has no entry in the window"));
        }
    }

    void initTestCase_data()
    {
        QTest::addColumn<QString>("tool");
        for (const tools::ToolDescriptor& tool : tools::toolDescriptors())
            QTest::newRow(std::string(tool.id).c_str()) << QString::fromStdString(std::string(tool.id));
    }

    // Empty, then Picked, Busy while the job runs (with progress where the tool
    // counts), Done with a result, and Busy again while the result is saved.
    void stagesFromPickToDownload()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(tool);
        QVERIFY(rig.controller);
        QSignalSpy progress(rig.controller.get(), &FileToolController::progressChanged);
        QCOMPARE(&rig.controller->tool(), &rig.descriptor);
        QCOMPARE(rig.controller->stage(), Stage::Empty);

        const QString picked = rig.write("small", rig.tool.small());
        rig.pick(picked);
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->stage(), Stage::Picked);
        QCOMPARE(rig.controller->pickedPath(), picked);
        QCOMPARE(rig.controller->originalBytes(), sizeOf(picked));

        rig.call(rig.tool.compress);
        QCOMPARE(rig.controller->stage(), Stage::Busy);
        QVERIFY(rig.controller->isLoading());
        QVERIFY(rig.idle());
        QCOMPARE(rig.controller->stage(), Stage::Done);
        QVERIFY(rig.controller->hasResult());
        QVERIFY(rig.controller->resultBytes() > 0);
        if (rig.tool.progressAfterCompress)
            QCOMPARE(rig.controller->progress(), *rig.tool.progressAfterCompress);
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
        Rig rig(tool);
        QVERIFY(rig.controller);
        if (rig.descriptor.picksFolder)
            QSKIP("A folder is measured by the walk after its pick, which reports what it could not read");
        const QString picked = rig.write("small", rig.tool.small());
        rig.pick(picked);
        QVERIFY(rig.idle());
        QSignalSpy changed(rig.controller.get(), &FileToolController::pickedChanged);

        rig.pick(QDir::cleanPath(rig.platform.folders.temporary() + "/../missing" + rig.tool.extension));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.controller->pickedPath(), picked);
        QCOMPARE(rig.controller->originalBytes(), sizeOf(picked));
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
        Rig rig(tool);
        QVERIFY(rig.controller);
        rig.call(rig.tool.pick); // cancelled
        const FileDialog& dialog = rig.platform.filePicker.last;
        QCOMPARE(dialog.startFolder, tool == "image" ? rig.platform.folders.pictures() : rig.platform.folders.documents());
        QCOMPARE(dialog.typesName, rig.tool.typesName);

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
        Rig rig(tool);
        QVERIFY(rig.controller);
        const QString slow = rig.write("slow", rig.tool.slow());
        const QString shouting = rig.write("SMALL", rig.tool.small());
        const QString upper = shouting.left(shouting.size() - rig.tool.extension.size()) + rig.tool.extension.toUpper();
        if (upper != shouting)
            QVERIFY(QFile::rename(shouting, upper));
        const QString wrong = QDir::cleanPath(rig.platform.folders.temporary() + "/../archive.rar");
        writeFileAtomically(wrong.toStdString(), bytesOf("not this tool's"));

        rig.controller->pickDropped({QUrl::fromLocalFile(slow)});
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
        rig.controller->pickDropped({QUrl::fromLocalFile(wrong)});
        rig.controller->pickDropped({QUrl(QStringLiteral("https://example.com/report") + rig.tool.extension)});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.controller->pickedPath(), upper);
        QCOMPARE(rig.banners.size(), 2);
        QCOMPARE(rig.banners[0].message,
                 rig.tool.pickFailedPrefix + "archive.rar is of type RAR; this tool takes "
                     + (rig.descriptor.picksFolder ? QStringLiteral("folders") : rig.tool.typesName));
        QCOMPARE(rig.banners[1].message,
                 rig.tool.pickFailedPrefix + "https://example.com/report" + rig.tool.extension + " is not a file on this computer");
    }

    // A newer pick cancels the running job: its result never lands and it leaves
    // nothing in the temporary folder.
    void aNewerPickDropsAndCancelsTheRunningJob()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(tool);
        QVERIFY(rig.controller);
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
        QCOMPARE(rig.controller->originalBytes(), sizeOf(small));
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
        Rig rig(tool);
        QVERIFY(rig.controller);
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
        Rig rig(tool);
        rig.pick(rig.write("small", rig.tool.small()));
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        QVERIFY(rig.idle());
        QVERIFY(rig.controller->hasResult());
        // A result the tool wrote (not the picked file kept) lies in the temporary folder.
        if (rig.tool.writesIntoTemporary && !rig.controller->outcome().keptOriginal)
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
        Rig rig(tool);
        if (rig.descriptor.withoutDownloads != tools::WithoutDownloads::UseDocuments)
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

    // The CLI and the window run a tool's steps through the same descriptor: on the
    // same input at the same time they reach the same outcome, figures and banner
    // texts, and write the same bytes under the same name.
    void theCliAndTheWindowReachTheSameOutcome()
    {
        QFETCH_GLOBAL(QString, tool);
        Rig rig(tool);
        QVERIFY(rig.controller);
        const QString picked = rig.write("small", rig.tool.small());

        const QString cliRoot = QDir::cleanPath(rig.platform.folders.temporary() + "/../cli");
        QVERIFY(QDir().mkpath(cliRoot + "/out") && QDir().mkpath(cliRoot + "/tmp"));
        const qint64 now = rig.platform.clock.now;
        cli::RunContext context(toPath(cliRoot + "/out"), toPath(cliRoot + "/tmp"), [now] { return now; });
        const cli::ToolResult cli = cli::runTool(rig.descriptor, toPath(picked), context);
        QVERIFY2(cli.outcome != cli::Outcome::Failed, cli.message.c_str());

        rig.pick(picked);
        QVERIFY(rig.idle());
        rig.call(rig.tool.compress);
        QVERIFY(rig.idle());
        rig.call(rig.tool.download);
        QVERIFY(rig.idle());

        const tools::ToolOutcome& window = rig.controller->outcome();
        const bool offered = window.offersResult();
        const cli::Outcome windowOutcome = offered && !window.keptOriginal ? cli::Outcome::Compressed : cli::Outcome::Unchanged;
        QCOMPARE(static_cast<int>(cli.outcome), static_cast<int>(windowOutcome));
        QCOMPARE(cli.originalBytes, rig.controller->originalBytes());
        QCOMPARE(cli.resultBytes, offered ? window.resultSize : 0);
        // To the last bit: the figure the screen shows with two decimals.
        QVERIFY2(cli.savedPercent == (offered ? window.savedPercent : 0.0),
                 qPrintable(QStringLiteral("%1 against %2").arg(cli.savedPercent, 0, 'g', 17).arg(window.savedPercent, 0, 'g', 17)));
        QCOMPARE(QString::fromStdString(cli.mode), QString::fromStdString(window.mode));
        QStringList shown;
        for (const Banner& banner : rig.banners)
            shown << banner.message;
        QCOMPARE(QString::fromStdString(cli.message), shown.join("; "));

        const QDir downloads(*rig.platform.folders.downloads());
        const QStringList delivered = downloads.entryList(QDir::Files);
        if (!cli.output) {
            QVERIFY(delivered.isEmpty());
            return;
        }
        QCOMPARE(delivered, QStringList{fromPath(cli.output->filename())});
        QVERIFY(readWholeFile(*cli.output) == readWholeFile(toPath(downloads.filePath(delivered.front()))));
    }
};

QTEST_GUILESS_MAIN(FileToolControllerTest)
#include "FileToolControllerTest.moc"
