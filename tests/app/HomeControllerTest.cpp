/*
 * Checks HomeController, the home screen's controller, against a real ControllerRegistry and
 * Navigator, and a Notifier whose posted signal the tests spy on. It covers how the search query
 * filters the ToolCatalogModel, how opening a tool by id, drop, path or Return pushes its screen
 * and moves the single recent badge, and how unknown ids post an error banner. Each test builds
 * its own registry, navigator, notifier and controller, so no state carries between rows. The last
 * test checks the card-grid geometry helpers as pure functions of the window width.
 */
#include "FakeServices.h"
#include "controllers/FileToolController.h"
#include "controllers/HomeController.h"
#include "platform/Notifier.h"
#include "shell/ControllerRegistry.h"
#include "platform/Services.h"
#include "shell/Navigator.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace compactra;

class HomeControllerTest : public QObject {
    Q_OBJECT

private:
    // Reads the TitleRole of every row in model order, so the comparisons check both which tools
    // are visible and their order.
    static QStringList titles(const ToolCatalogModel& model)
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.data(model.index(row), ToolCatalogModel::TitleRole).toString();
        return result;
    }

private Q_SLOTS:
    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Catalogue order with no filter; every expected list below keeps this relative order.
        const QStringList all{"Image", "PDF", "Word", "Excel", "CSV", "PowerPoint", "Text", "Folder", "ZIP"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("pdf") << "pdf" << QStringList{"PDF"};
        // Per the row name, "doc" reaches PDF through the text "docs" as well as reaching Word, so
        // matching looks at text beyond the title.
        QTest::newRow("doc through 'docs'") << "doc" << QStringList{"PDF", "Word"};
        // A single letter matches anywhere inside a title or subtitle, not only at the start of a
        // word.
        QTest::newRow("x") << "x" << QStringList{"Word", "Excel", "CSV", "PowerPoint", "Text", "ZIP"};
        // The query is trimmed and compared without regard to case, so this row matches exactly
        // what "pdf" matches.
        QTest::newRow("padded upper case") << "  PDF  " << QStringList{"PDF"};
        QTest::newRow("spaces only") << "   " << all;
        QTest::newRow("json") << "json" << QStringList{};
        QTest::newRow("docx through subtitle") << "docx" << QStringList{"Word"};
        QTest::newRow("excel through title") << "excel" << QStringList{"Excel"};
        QTest::newRow("txt through subtitle only") << "txt" << QStringList{"Text"};
        // Matching looks only at displayed text, so an internal id such as this one finds nothing.
        QTest::newRow("ids are not searched") << "folder_zip" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        HomeController home(navigator, notifier);
        // The tester checks that every insert, remove and move signal the model sends while the
        // filter changes is consistent.
        QAbstractItemModelTester tester(home.tools(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Arrive from a different filter so that rows move both ways.
        home.setQuery(QStringLiteral("o"));
        home.setQuery(query);
        QCOMPARE(titles(*home.tools()), expected);
        // hasMatches must follow the visible row count, including the all-rows case for blank
        // queries.
        QCOMPARE(home.hasMatches(), !expected.isEmpty());
        // query() hands back the text exactly as set, padding included; trimming applies only to
        // matching.
        QCOMPARE(home.query(), query);
    }

    void openingRemembersTheToolAndMovesTheBadge()
    {
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        HomeController home(navigator, notifier);
        // Before anything has been opened there is no remembered tool, so the label is empty.
        QCOMPARE(home.reopenLabel(), QString());

        home.openDocument(QStringLiteral("pdf"));
        QCOMPARE(navigator.topName(), QStringLiteral("/PdfCompressView"));
        QCOMPARE(home.reopenLabel(), QStringLiteral("Open PDF Again"));
        // Pops the tool screen so the next open starts from home again.
        navigator.back();

        // A filter that hides the tool does not stop openDocument, and the label names the tool
        // just opened.
        home.setQuery(QStringLiteral("word")); // the remembered tool need not be in view
        home.openDocument(QStringLiteral("docx"));
        QCOMPARE(home.reopenLabel(), QStringLiteral("Open Word Again"));
        QCOMPARE(navigator.topName(), QStringLiteral("/DocxCompressScreen"));

        // Clearing the query shows every row, so the loop can check the badge on all tools.
        home.setQuery(QString());
        QStringList recent;
        for (int row = 0; row < home.tools()->rowCount(); ++row) {
            const QModelIndex index = home.tools()->index(row);
            if (index.data(ToolCatalogModel::IsRecentRole).toBool())
                recent << index.data(ToolCatalogModel::TitleRole).toString();
        }
        // Exactly one card carries the recent badge, and it moved from PDF to Word when Word was
        // opened.
        QCOMPARE(recent, QStringList{"Word"});
    }

    void returnOpensTheOnlyMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("opened"); // the page on top afterwards
        QTest::newRow("one match") << "  PDF " << "/PdfCompressView";
        QTest::newRow("one match through the subtitle") << "docx" << "/DocxCompressScreen";
        // "/" means the home page stays on top: Return opens nothing unless exactly one tool
        // matches.
        QTest::newRow("two matches") << "doc" << "/";
        QTest::newRow("no match") << "json" << "/";
        QTest::newRow("nothing searched") << "" << "/";
    }

    // Return in the search opens the tool it found, when it found exactly one, and
    // remembers it as a card would.
    void returnOpensTheOnlyMatch()
    {
        QFETCH(QString, query);
        QFETCH(QString, opened);
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        HomeController home(navigator, notifier);
        QSignalSpy banners(&notifier, &Notifier::posted);
        home.setQuery(query);
        home.openOnlyMatch();
        QCOMPARE(navigator.topName(), opened);
        // A tool is remembered exactly when one was opened, which is when the top page is not
        // home.
        QCOMPARE(home.lastOpenedId().isEmpty(), opened == QStringLiteral("/"));
        // No banner is posted in any row, including those with no match or two matches.
        QCOMPARE(banners.count(), 0);
    }

    void everyIdOpensItsScreen_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("tool"); // the engine tool its controller runs
        QTest::newRow("image") << "image" << "/ImageCompressScreen" << "image";
        QTest::newRow("pdf") << "pdf" << "/PdfCompressView" << "pdf";
        QTest::newRow("docx") << "docx" << "/DocxCompressScreen" << "docx";
        // Screen names are compared exactly as the registry spells them.
        QTest::newRow("excel") << "excel" << "/ExelZestpak" << "excel";
        QTest::newRow("csv") << "csv" << "/CsvZestpak" << "csv";
        QTest::newRow("pptx") << "pptx" << "/PptxCompressScreen" << "pptx";
        // The engine tool id differs from the catalogue id here, so the mapping is not the
        // identity.
        QTest::newRow("txt") << "txt" << "/TxtCompressScreen" << "text";
        QTest::newRow("folder") << "folder" << "/FolderCompressScreen" << "folder";
        QTest::newRow("zip") << "zip" << "/ZipScreen" << "zip";
    }

    void everyIdOpensItsScreen()
    {
        QFETCH(QString, id);
        QFETCH(QString, screen);
        QFETCH(QString, tool);
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        HomeController home(navigator, notifier);
        home.navigateToDocument(id);
        QCOMPARE(navigator.topName(), screen);
        auto* controller = qobject_cast<FileToolController*>(navigator.topController());
        QVERIFY(controller);
        // The engine's tool id is a byte sequence of data and size, turned into a QString as UTF-8
        // before comparing.
        QCOMPARE(QString::fromUtf8(controller->tool().id.data(), static_cast<qsizetype>(controller->tool().id.size())), tool);
    }

    // A file dropped on the home screen or named when the program starts opens the
    // tool that takes it, remembered as the last one, with the file picked.
    void aFileOpensTheToolThatTakesItWithItPicked()
    {
        // The two letters written are only content; the upper-case extension checks that the tool
        // is chosen by extension without regard to case.
        const QTemporaryDir folder;
        const QString report = folder.filePath(QStringLiteral("report.DOCX"));
        QFile file(report);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK");
        file.close();
        // The tool's controller picks through real services: fakes here.
        testing::FakePlatform platform;
        Notifier notifier(nullptr);
        // Fakes stand behind file picking and folders, so the opened tool's controller can pick
        // the dropped file without a real dialog.
        const Services services{&platform.filePicker, &platform.folders, &platform.clock, &platform.debugLog,
                                &platform.linkLauncher, &notifier, &platform.webRuntime};
        ControllerRegistry registry;
        Navigator navigator(registry, services);
        HomeController home(navigator, notifier);
        QSignalSpy posted(&notifier, &Notifier::posted);

        // A drop opens the tool, records it as last opened and hands the path to the new
        // controller as its picked file.
        home.openDropped(QUrl::fromLocalFile(report));
        QCOMPARE(navigator.topName(), QStringLiteral("/DocxCompressScreen"));
        QCOMPARE(home.reopenLabel(), QStringLiteral("Open Word Again"));
        auto* controller = qobject_cast<FileToolController*>(navigator.topController());
        QVERIFY(controller);
        QCOMPARE(controller->pickedPath(), report);
        navigator.back();

        // A directory path opens the folder tool.
        home.openFile(folder.path());
        QCOMPARE(navigator.topName(), QStringLiteral("/FolderCompressScreen"));
        navigator.back();

        // An extension no tool takes pushes nothing, leaving only home (depth 1), and posts one
        // banner.
        home.openFile(folder.filePath(QStringLiteral("archive.rar")));
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().value<Banner>().message, QStringLiteral("Unknown document type"));
    }

    void unknownIdShowsTheRedBannerAtTheBottom_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown") << "json";
        QTest::newRow("case differs") << "PDF";
        QTest::newRow("empty") << "";
    }

    void unknownIdShowsTheRedBannerAtTheBottom()
    {
        QFETCH(QString, id);
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        HomeController home(navigator, notifier);
        QSignalSpy posted(&notifier, &Notifier::posted);
        home.navigateToDocument(id);
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(posted.count(), 1);
        const auto banner = posted.first().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Error"));
        QCOMPARE(banner.message, QStringLiteral("Unknown document type"));
        QVERIFY(banner.atBottom);
        // Both colours are given as ARGB; text and background share the same RGB, and only the
        // background's alpha is low.
        QCOMPARE(banner.textColor, QColor::fromRgba(0xFFF44336));
        QCOMPARE(banner.background, QColor::fromRgba(0x1AF44336));
    }

    void gridGeometry_data()
    {
        QTest::addColumn<qreal>("windowWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::addColumn<qreal>("cardHeight");
        // Expected widths subtract 48 from the window, then 14 for each gap between columns, and
        // split the rest evenly; heights are width / 1.45 but not below 210. At 1366: (1318 - 3 ×
        // 14) / 4 = 319.
        QTest::newRow("design width") << 1366.0 << 4 << 319.0 << 319.0 / 1.45;
        // Narrow cards keep the height their content needs.
        QTest::newRow("800") << 800.0 << 3 << (752.0 - 28) / 3 << 210.0;
        // At 700 only two columns are used: (652 - 14) / 2 = 319.
        QTest::newRow("700") << 700.0 << 2 << 319.0 << 319.0 / 1.45;
        QTest::newRow("exactly one card") << 368.0 << 1 << 320.0 << 320.0 / 1.45;
        // Width is not clamped: 20 - 48 = -28 with one column, while the height still has its
        // floor of 210.
        QTest::newRow("narrower than the margins") << 20.0 << 1 << -28.0 << 210.0;
        // (1872 - 5 × 14) / 6 ≈ 300.3 gives ≈ 207 at the 1.45 ratio, so the 210 floor applies.
        QTest::newRow("1920") << 1920.0 << 6 << (1872.0 - 70) / 6 << 210.0;
        // (2652 - 7 × 14) / 8 = 319.25 gives ≈ 220, above the floor, so the ratio decides.
        QTest::newRow("2700") << 2700.0 << 8 << (2652.0 - 98) / 8 << (2652.0 - 98) / 8 / 1.45;
    }

    void gridGeometry()
    {
        QFETCH(qreal, windowWidth);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QFETCH(qreal, cardHeight);
        ControllerRegistry registry;
        Navigator navigator(registry, Services::instance());
        Notifier notifier(nullptr);
        const HomeController home(navigator, notifier);
        QCOMPARE(home.gridColumns(windowWidth), columns);
        QCOMPARE(home.cardWidth(windowWidth), cardWidth);
        QCOMPARE(home.cardHeight(windowWidth), cardHeight);
    }
};

QTEST_GUILESS_MAIN(HomeControllerTest)
#include "HomeControllerTest.moc"
