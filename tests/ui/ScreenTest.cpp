/*
 * Runs the real window through ScreenHarness and checks what it draws and how it navigates: the
 * home grid at several widths, search, the remembered last tool, each tool page, scaled text,
 * button labels, notification banners, the look under a dark palette, and components placed on
 * their own. Each test builds its own harness, so no search text, page or remembered tool carries
 * over from one test to the next. Checks mix item properties with pixels read from grab().
 * inkBounds() and inkedPixels() measure what text and icons actually draw, and most cases also
 * save a screenshot named after the case.
 */
#include "ScreenHarness.h"
#include "controllers/HomeController.h"
#include "platform/Notifier.h"
#include "shell/DesignScaler.h"
#include "shell/Navigator.h"

#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Brings in the Compactra QML module's plugin, so that Main.qml and place()'s import of Compactra
// resolve in this test program.
Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::inkBounds;
using compactra::testing::sceneRectOf;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

namespace {

// Card ids in findAll()'s reading order, with the prefix removed: "tool-card-pdf" gives "pdf".
QStringList visibleCardIds(const ScreenHarness& app)
{
    QStringList ids;
    for (QQuickItem* card : app.findAll(QStringLiteral("tool-card-")))
        ids << card->objectName().mid(QStringLiteral("tool-card-").size());
    return ids;
}

// How many pixels inside `item` are drawn in (nearly) `ink`: an icon that draws
// nothing, or draws in another colour, has few.
int inkedPixels(const ScreenHarness& app, QQuickItem* item, const QColor& ink)
{
    // One grab per call; the item's area is rounded outward to whole pixels, as in sceneRectOf().
    const QImage shot = app.grab();
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts when its three channel differences add up to under 60. Differences of
            // 20, 20 and 19 (59) count; 20, 20 and 20 (60) do not. The comparison adds 1 or 0.
            count += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60;
        }
    }
    return count;
}

} // namespace

// Every slot makes a fresh harness; each _data slot makes its twin run once per row.
class ScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void homeGridGeometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::addColumn<qreal>("cardHeight");
        // 319 / 1.45 gives a card about 220.0 px high.
        QTest::newRow("1366") << 1366 << 4 << 319.0 << 319.0 / 1.45;
        // Narrow cards keep the height of their content.
        QTest::newRow("800") << 800 << 3 << (752.0 - 28) / 3 << 210.0;
        // At 700 px the grid drops to two columns, and the cards go back to 319 wide and 319 /
        // 1.45 high.
        QTest::newRow("700") << 700 << 2 << 319.0 << 319.0 / 1.45;
    }

    void homeGridGeometry()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QFETCH(qreal, cardHeight);
        ScreenHarness app;
        app.resize(width, 768);
        const QList<QQuickItem*> cards = app.findAll(QStringLiteral("tool-card-"));
        QVERIFY(!cards.isEmpty());
        // Counts distinct left edges in scene coordinates; the test expects their number to equal
        // the column count.
        QSet<qreal> lefts;
        for (QQuickItem* card : cards) {
            QCOMPARE(card->width(), cardWidth);
            QCOMPARE(card->height(), cardHeight);
            lefts.insert(card->mapToScene({0, 0}).x());
        }
        QCOMPARE(lefts.size(), columns);
        // The first column starts 24 px from the window's left edge.
        QCOMPARE(*std::min_element(lefts.begin(), lefts.end()), 24.0);
        // The type scale's line heights apply: headline large and body medium.
        QCOMPARE(app.find(QStringLiteral("homeTitle"))->property("lineHeight").toReal(), 1.25);
        QCOMPARE(app.find(QStringLiteral("homeSubtitle"))->property("lineHeight").toReal(), 1.43);
        // Saved as home-1366, home-800 and home-700.
        app.screenshot(QStringLiteral("home-%1").arg(width));
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        const QStringList all{"image", "pdf", "docx", "excel", "csv", "pptx", "txt", "folder", "zip"};
        // Expected ids are in grid order, as visibleCardIds() returns them.
        QTest::newRow("pdf") << "pdf" << QStringList{"pdf"};
        QTest::newRow("doc") << "doc" << QStringList{"pdf", "docx"};
        QTest::newRow("x") << "x" << QStringList{"docx", "excel", "csv", "pptx", "txt", "zip"};
        // Surrounding spaces and capitals do not change the match.
        QTest::newRow("padded PDF") << "  PDF  " << QStringList{"pdf"};
        // Spaces alone count as no query, so all nine cards stay.
        QTest::newRow("spaces only") << "   " << all;
        // No card matches, which must bring up the noMatches text.
        QTest::newRow("json") << "json" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        ScreenHarness app;
        app.click(app.find(QStringLiteral("searchField")));
        // The click gives the field focus, and the text is then typed key by key.
        app.typeText(typed);
        // Polled, because the filtered cards are compared repeatedly until they match or the wait
        // ends.
        QTRY_COMPARE(visibleCardIds(app), ids);
        // The clear button shows whenever the raw text is not empty, spaces included.
        QVERIFY(app.find(QStringLiteral("clearSearchButton")));

        QQuickItem* none = app.find(QStringLiteral("noMatches"));
        // The empty-state text exists exactly when no card matches.
        QCOMPARE(none != nullptr, ids.isEmpty());
        if (none) {
            QCOMPARE(textOf(none), QStringLiteral("No matching tools. Try a different keyword."));
            // A text without a style of its own is body medium.
            QCOMPARE(none->property("color").value<QColor>(), QColor(0x64, 0x74, 0x8B));
            QCOMPARE(none->property("font").value<QFont>().pixelSize(), 14);
            QCOMPARE(none->property("font").value<QFont>().family(), QStringLiteral("Inter"));
            QCOMPARE(none->property("lineHeight").toReal(), 1.43);
        }
        // Spaces in the data tag become hyphens: "padded PDF" saves home-search-padded-PDF.
        app.screenshot(QStringLiteral("home-search-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));

        app.click(app.find(QStringLiteral("clearSearchButton")));
        // Clearing brings back all nine cards and hides the button again.
        QTRY_COMPARE(visibleCardIds(app).size(), 9);
        QVERIFY(!app.find(QStringLiteral("clearSearchButton")));
    }

    void recentBadgeAndReopenButtonFollowTheLastTool()
    {
        ScreenHarness app;
        // A fresh harness has no last tool, so there is neither a reopen button nor a badge.
        QVERIFY(!app.find(QStringLiteral("reopenButton")));
        QVERIFY(app.findAll(QStringLiteral("recentBadge")).isEmpty());

        // Opening and then leaving the PDF tool makes it the last tool.
        app.click(app.find(QStringLiteral("tool-card-pdf")));
        QVERIFY(app.settle());
        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find(QStringLiteral("reopenButton"))), QStringLiteral("Open PDF Again"));
        QList<QQuickItem*> badges = app.findAll(QStringLiteral("recentBadge"));
        QCOMPARE(badges.size(), 1);
        QVERIFY(app.find(QStringLiteral("tool-card-pdf"))->isAncestorOf(badges.first()));
        app.screenshot(QStringLiteral("home-recent-pdf"));

        // The card's "Open" button does what pressing the card does.
        QQuickItem* word = app.find(QStringLiteral("tool-card-docx"));
        QQuickItem* open = nullptr;
        // Keeps the Open button that lies inside the Word card; if several matched, the last one
        // in reading order would win.
        for (QQuickItem* button : app.findAll(QStringLiteral("openButton"))) {
            if (word->isAncestorOf(button))
                open = button;
        }
        QVERIFY(open);
        app.click(open);
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find(QStringLiteral("shellTitle"))), QStringLiteral("Word Compression"));
        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find(QStringLiteral("reopenButton"))), QStringLiteral("Open Word Again"));
        badges = app.findAll(QStringLiteral("recentBadge"));
        QCOMPARE(badges.size(), 1);
        QVERIFY(word->isAncestorOf(badges.first()));

        // The reopen button opens the remembered tool even when the search hides its card.
        app.click(app.find(QStringLiteral("searchField")));
        app.typeText(QStringLiteral("zip"));
        app.click(app.find(QStringLiteral("reopenButton")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find(QStringLiteral("shellTitle"))), QStringLiteral("Word Compression"));
    }

    void catalogueAndSettingsButtonDrawOutlinedIcons()
    {
        ScreenHarness app;
        // Tall enough for every card to be made.
        app.resize(1366, 1200);
        // Waits for a frame, so the taller layout's cards exist before the search.
        QVERIFY(app.waitForFrame());
        QStringList names;
        // Icons come in reading order, so the expected list begins with the settings icon, which
        // lies above the cards.
        for (QQuickItem* icon : app.findAll(QStringLiteral("outlinedIcon-"))) {
            const QString name = icon->objectName().mid(QStringLiteral("outlinedIcon-").size());
            names << name;
            // Blue on the cards' pale tiles, dark ink on the settings button.
            const QColor ink = name == QStringLiteral("settings") ? QColor(0x1E, 0x29, 0x3B) : QColor(0x25, 0x63, 0xEB);
            // More than 20 matching pixels means the icon drew in the expected ink; the icon's
            // name is printed on failure.
            QVERIFY2(inkedPixels(app, icon, ink) > 20, qPrintable(name));
        }
        QCOMPARE(names, (QStringList{"settings", "image", "picture_as_pdf", "description", "table_chart", "grid_on",
                                     "slideshow", "article", "folder", "folder_zip"}));
        // The settings icon must belong to the settings button, not to a card.
        QVERIFY(app.find(QStringLiteral("settingsButton"))->isAncestorOf(app.find(QStringLiteral("outlinedIcon-settings"))));
        app.screenshot(QStringLiteral("home-outlined-icons"));
    }

    void aDoublePressOpensTheToolOnce()
    {
        ScreenHarness app;
        QQuickItem* card = app.find(QStringLiteral("tool-card-image"));
        // Two clicks before any settling; the checks below require that only one page was pushed.
        app.click(card);
        app.click(card);
        QVERIFY(app.settle());
        // Depth 2 is the home page plus one tool page, both in the navigator and in the QML page
        // stack.
        QCOMPARE(app.shell().navigator().depth(), 2);
        QCOMPARE(app.find(QStringLiteral("pageStack"))->property("depth").toInt(), 2);
        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        // Going back leaves the home page alone on the stack.
        QCOMPARE(app.find(QStringLiteral("pageStack"))->property("depth").toInt(), 1);
    }

    void everyToolScreenOpensAndGoesBack_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("outlinedUpload");
        // Columns: card id, header title, subtitle before a pick, action button text, hint text,
        // and whether the action shows the outlined upload icon.
        QTest::newRow("image") << "image" << "Image Compression" << "No image selected" << "Choose File"
                               << "Choose an image to start compression." << true;
        QTest::newRow("pdf") << "pdf" << "PDF Compression" << "No PDF selected" << "Choose File"
                             << "Choose a PDF to start compression." << true;
        QTest::newRow("docx") << "docx" << "Word Compression" << "No file selected" << "Open File"
                              << "Select a DOCX file to compress." << true;
        QTest::newRow("excel") << "excel" << "Excel Compression" << "No Excel file selected" << "Pick File"
                               << "Pick an Excel file to optimize." << true;
        QTest::newRow("csv") << "csv" << "CSV Compression" << "No CSV file selected" << "Pick File"
                             << "Pick a CSV file to optimize empty cells and columns." << true;
        QTest::newRow("pptx") << "pptx" << "PowerPoint Compression" << "No file selected" << "Open File"
                              << "Select a PPTX file to compress." << true;
        QTest::newRow("txt") << "txt" << "Text Compression" << "No file selected" << "Open File"
                             << "Select a TXT file to compact whitespace." << true;
        // The folder row is the only one without the upload icon.
        QTest::newRow("folder") << "folder" << "Folder Compression" << "No folder selected" << "Pick Folder"
                                << "Select a folder to compress." << false;
        QTest::newRow("zip") << "zip" << "ZIP Compression" << "No ZIP selected" << "Open ZIP"
                             << "Choose a ZIP file to optimize." << true;
    }

    void everyToolScreenOpensAndGoesBack()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, action);
        QFETCH(QString, hint);
        QFETCH(bool, outlinedUpload);
        ScreenHarness app;
        // Search with the tool's own title, which always finds its card.
        const QString query = title.section(' ', 0, 0).toLower();
        app.click(app.find(QStringLiteral("searchField")));
        app.typeText(query);
        // Every query filters some cards out; wait for that, so that the card is pressed
        // where the filtered grid puts it.
        QTRY_VERIFY(visibleCardIds(app).size() < 9);
        QVERIFY(app.find(QStringLiteral("tool-card-") + id));
        app.click(app.find(QStringLiteral("tool-card-") + id));
        QVERIFY(app.settle());

        QCOMPARE(textOf(app.find(QStringLiteral("shellTitle"))), title);
        QCOMPARE(textOf(app.find(QStringLiteral("shellSubtitle"))), subtitle);
        QCOMPARE(textOf(app.find(QStringLiteral("shellAction"))), action);
        QCOMPARE(textOf(app.find(QStringLiteral("toolHint"))), hint);
        // The pick button's upload icon is our outlined one; the folder's is not an upload.
        QQuickItem* upload = app.find(QStringLiteral("outlinedIcon-upload_file"));
        // The upload icon exists exactly for the rows that expect it.
        QCOMPARE(upload != nullptr, outlinedUpload);
        if (upload) {
            QVERIFY(app.find(QStringLiteral("shellAction"))->isAncestorOf(upload));
            QVERIFY(app.waitForFrame());
            // After a frame, more than 20 of the icon's pixels must be close to the colour given
            // here.
            QVERIFY(inkedPixels(app, upload, QColor(0x04, 0x78, 0x57)) > 20);
        }
        // The header box is drawn in white once the page has arrived.
        QCOMPARE(app.grab().pixelColor(app.window()->width() / 2, 20), QColor(Qt::white));
        // Saved as tool-<id>-empty, for example tool-csv-empty.
        app.screenshot(QStringLiteral("tool-%1-empty").arg(id));

        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        // Back on the home page only.
        QCOMPARE(app.shell().navigator().depth(), 1);
        // The search text survives the trip to the tool page and back.
        QCOMPARE(textOf(app.find(QStringLiteral("searchField"))), query);
        QVERIFY(app.find(QStringLiteral("tool-card-") + id));
    }

    // Scaled text is drawn at its unrounded size: its ink grows with the window by a
    // pixel at most between close widths, where whole pixel sizes jumped by four, and
    // below the floor it stays at 11 px. Measured on the Settings title (scaled 18).
    void scaledTitleIsDrawnAtItsUnroundedSize_data()
    {
        QTest::addColumn<int>("narrower");
        QTest::addColumn<int>("wider");
        // At 18 × width / 1366 these widths give about 17.66 and 17.79 px.
        QTest::newRow("1340 and 1350") << 1340 << 1350;
        // 17.49 and 17.51 px, either side of a whole pixel size's rounding.
        QTest::newRow("1327 and 1329") << 1327 << 1329;
        // Both below the 11 px floor, where scaling would draw 10.0 and 11.0 px.
        QTest::newRow("760 and 835") << 760 << 835;
    }

    void scaledTitleIsDrawnAtItsUnroundedSize()
    {
        QFETCH(int, narrower);
        QFETCH(int, wider);
        ScreenHarness app;
        app.click(app.find(QStringLiteral("settingsButton")));
        QVERIFY(app.settle());
        QQuickItem* title = app.find(QStringLiteral("pageTitle"));
        QCOMPARE(textOf(title), QStringLiteral("Settings"));
        const auto inkWidthAt = [&](int width) {
            app.resize(width, 768);
            // The frame wait's result is not checked; the grab measures whatever has been drawn by
            // then.
            [[maybe_unused]] const bool drawn = app.waitForFrame();
            app.screenshot(QStringLiteral("settings-title-%1").arg(width));
            // Pixels with grey below 160 count as ink; the width of their bounding box inside the
            // title's rectangle is kept.
            return inkBounds(app.grab(), sceneRectOf(title), [](const QColor& c) { return qGray(c.rgb()) < 160; }).width();
        };
        // The narrower width is measured first, so the window grows between the two samples.
        const int atNarrower = inkWidthAt(narrower);
        const int atWider = inkWidthAt(wider);
        // More than 30 px of ink shows that the title was found and drawn.
        QVERIFY2(atNarrower > 30, qPrintable(QString::number(atNarrower)));
        // The wider window may add at most one pixel of ink width and may never reduce it.
        QVERIFY2(atWider - atNarrower >= 0 && atWider - atNarrower <= 1, qPrintable(QStringLiteral("%1 then %2").arg(atNarrower).arg(atWider)));
    }

    // Between 19.0, 19.2 and 19.4 px (scaled 16 at these widths) the text is laid out
    // at each size, not at 19 px for all three; the width changes, the height does not.
    void scaledTextLaysOutAtFractionalSizes()
    {
        ScreenHarness app;
        app.click(app.find(QStringLiteral("settingsButton")));
        QVERIFY(app.settle());
        QQuickItem* name = app.find(QStringLiteral("settingsProductName"));
        QCOMPARE(textOf(name), QStringLiteral("Compactra"));
        // Taken at the harness's starting size. The comparisons below expect it to scale by width
        // / 1366, so 1639 gives about 1.1999 times this width.
        const qreal designWidth = name->implicitWidth();
        // The engine's instance of the QML singleton, looked up by module, version 1.0 and type
        // name.
        auto* scaler = app.engine().singletonInstance<DesignScaler*>(qmlTypeId("Compactra", 1, 0, "DesignScaler"));
        QVERIFY(scaler);
        // Counts factor changes, so the height-only resize below can be shown to cause none.
        QSignalSpy changes(scaler, &DesignScaler::factorChanged);
        QList<int> inks;
        for (const int width : {1622, 1639, 1657}) {
            app.resize(width, 768);
            QVERIFY(app.waitForFrame());
            // 16 × 1622 / 1366 ≈ 19.00, 16 × 1639 / 1366 ≈ 19.20 and 16 × 1657 / 1366 ≈ 19.41.
            QCOMPARE(scaler->scaled(16), 16.0 * width / 1366);
            QCOMPARE(name->implicitWidth(), designWidth * width / 1366);
            inks << inkBounds(app.grab(), sceneRectOf(name), [](const QColor& c) { return qGray(c.rgb()) < 160; }).width();
        }
        // Ink width may stay the same between neighbouring widths but never shrink, and it must
        // grow from the first width to the last.
        QVERIFY2(inks[0] <= inks[1] && inks[1] <= inks[2] && inks[0] < inks[2], qPrintable(QStringLiteral("%1 %2 %3").arg(inks[0]).arg(inks[1]).arg(inks[2])));
        app.screenshot(QStringLiteral("settings-1657"));

        const int widthChanges = changes.count();
        // Same width, taller window: no new factorChanged is expected, and the implicit width
        // stays the same.
        app.resize(1657, 1000);
        QVERIFY(app.waitForFrame());
        QCOMPARE(changes.count(), widthChanges);
        QCOMPARE(name->implicitWidth(), designWidth * 1657 / 1366);
    }

    // A filled or tonal button's label sits in its middle: as many rows of fill above
    // the capitals' ink as below it (all the line's leading went below the text).
    void buttonLabelsAreCentred_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("lightInk");
        QTest::newRow("filled") << QByteArray("FilledButton") << true;
        QTest::newRow("tonal") << QByteArray("TonalButton") << false;
    }

    void buttonLabelsAreCentred()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, lightInk);
        ScreenHarness app;
        // The button sits inside a 300 × 100 item placed at (40, 40); the button's own size comes
        // from its type.
        QQuickItem* button = app.place("Item { x: 40; y: 40; width: 300; height: 100\n  " + type
                                       + " { objectName: 'placedButton'; text: 'HIX' }\n}");
        QVERIFY(button);
        QVERIFY(app.waitForFrame());
        QQuickItem* placed = app.find(QStringLiteral("placedButton"));
        QVERIFY(placed);
        // Clear of the rounded corners, where the page shows through.
        const QRect area = sceneRectOf(placed).adjusted(12, 0, -12, 0);
        const QRect ink = inkBounds(app.grab(), area, [lightInk](const QColor& c) {
            // Filled buttons are checked for light text (grey above 200) on their fill, and tonal
            // buttons for dark text (grey below 150).
            return lightInk ? qGray(c.rgb()) > 200 : qGray(c.rgb()) < 150;
        });
        QVERIFY(!ink.isEmpty());
        // Rows of fill above and below the ink. With the area spanning rows 40 to 79 and the ink
        // rows 55 to 64, above is 15 and below is 15.
        const int above = ink.top() - area.top();
        const int below = area.bottom() - ink.bottom();
        // One row of difference is allowed for rounding.
        QVERIFY2(std::abs(above - below) <= 1, qPrintable(QStringLiteral("%1 rows above, %2 below").arg(above).arg(below)));
        app.screenshot(QStringLiteral("button-centred-") + QTest::currentDataTag());
    }

    void unknownDocumentTypeShowsARedBannerAtTheBottom()
    {
        ScreenHarness app;
        auto* home = app.shell().registry().find<HomeController>();
        QVERIFY(home);
        // An unknown type: the checks below expect an error banner and no new page.
        home->navigateToDocument(QStringLiteral("json"));
        // Polled until a visible banner item is found.
        QTRY_VERIFY(app.find(QStringLiteral("notificationBanner")));
        QQuickItem* banner = app.find(QStringLiteral("notificationBanner"));
        QCOMPARE(textOf(app.find(QStringLiteral("bannerTitle"))), QStringLiteral("Error"));
        QCOMPARE(textOf(app.find(QStringLiteral("bannerMessage"))), QStringLiteral("Unknown document type"));
        // Resting 10 px above the window's bottom once the slide has ended.
        QTRY_COMPARE(banner->y() + banner->height(), app.window()->height() - 10.0);
        // The failed navigation left only the home page on the stack.
        QCOMPARE(app.shell().navigator().depth(), 1);
        app.screenshot(QStringLiteral("home-unknown-document-banner"));
    }

    // A banner slides in from its own edge and out again, whatever the placement of
    // the banner before it.
    void bannersSlideFromTheirOwnEdge()
    {
        ScreenHarness app;
        // Found through the QObject tree rather than the visible-item walk, so the box is found
        // while it is hidden too.
        auto* box = app.window()->findChild<QQuickItem*>(QStringLiteral("notificationBanner"));
        QVERIFY(box);
        struct Sample {
            bool atBottom;
            qreal top;
            qreal bottom;
        };
        QList<Sample> samples;
        Notifier& notifier = app.shell().notifier();
        // What each frame shows, once the slide has advanced and the bindings have settled.
        QObject::connect(app.window(), &QQuickWindow::afterAnimating, box, [&] {
            if (box->isVisible())
                samples.append({box->parentItem()->property("banner").value<Banner>().atBottom, box->y(), box->y() + box->height()});
        });

        // Three banners in turn, bottom, top, bottom, each showing for 300 ms, so each slide
        // follows a banner at the other edge.
        notifier.show(Banner{.title = QStringLiteral("Bottom"), .message = QStringLiteral("first"), .atBottom = true, .durationMs = 300});
        notifier.show(Banner{.title = QStringLiteral("Top"), .message = QStringLiteral("second"), .durationMs = 300});
        notifier.show(Banner{.title = QStringLiteral("Bottom"), .message = QStringLiteral("third"), .atBottom = true, .durationMs = 300});
        // Waits up to 10 s for the queue to empty and for nothing to be showing.
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.showing() && notifier.queued() == 0, 10000);
        QTRY_VERIFY(!box->isVisible());

        const qreal height = app.window()->height();
        QSet<bool> placements;
        for (const Sample& s : samples) {
            placements.insert(s.atBottom);
            if (s.atBottom)
                QVERIFY2(s.top >= height - box->height() - 10.5, qPrintable(QString::number(s.top)));
            else
                QVERIFY2(s.bottom <= box->height() + 10.5, qPrintable(QString::number(s.bottom)));
        }
        // Both placements must have been sampled at least once.
        QCOMPARE(placements.size(), 2);
    }

    // The banner's translucent colour lies on the page background, so that what is
    // under the banner does not show through.
    void aBannerIsOpaque()
    {
        ScreenHarness app;
        // A black backdrop, so any translucency would darken the sampled pixel far beyond the
        // tolerance.
        QQuickItem* backdrop = app.place("Rectangle { width: 600; height: 300; color: 'black'\n"
                                         "  NotificationBanner { } }");
        QVERIFY(backdrop);
        app.shell().notifier().show(Banner{.title = QStringLiteral("Success"), .message = QStringLiteral("Compressed")});
        auto* box = backdrop->findChild<QQuickItem*>(QStringLiteral("notificationBanner"));
        QVERIFY(box);
        // y 10 is where the top banner rests once it has slid in.
        QTRY_COMPARE(box->y(), 10.0);
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("banner-over-black"));
        // Default grey at 20 % over the page background #FFF8FAFC, right of the texts.
        const QColor seen = app.grab().pixelColor(box->mapToScene({box->width() - 30, box->height() / 2}).toPoint());
        // Within 2 of each expected channel.
        const auto near = [](int value, double expected) { return std::abs(value - expected) <= 2; };
        // Expected channels: 0.2 × 158 + 0.8 × 248 = 230, 0.2 × 158 + 0.8 × 250 = 231.6 and 0.2 ×
        // 158 + 0.8 × 252 = 233.2.
        QVERIFY2(near(seen.red(), 0.2 * 0x9E + 0.8 * 0xF8) && near(seen.green(), 0.2 * 0x9E + 0.8 * 0xFA)
                     && near(seen.blue(), 0.2 * 0x9E + 0.8 * 0xFC),
                 qPrintable(seen.name()));
    }

    void aDarkSystemShowsTheSameLightAppearance()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::Base, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, Qt::black);
        dark.setColor(QPalette::ButtonText, Qt::white);
        const QPalette before = QGuiApplication::palette();
        // Set before the first harness, so its window is built under the dark palette.
        QGuiApplication::setPalette(dark);
        QImage darkImage;
        {
            ScreenHarness app;
            // The scope ends this harness before the palette is restored.
            darkImage = app.grab();
        }
        QGuiApplication::setPalette(before);
        ScreenHarness app;
        const QImage lightImage = app.grab();
        QCOMPARE(darkImage.size(), lightImage.size());
        // Pixel (5, 5) shows the light page background even under the dark palette.
        QCOMPARE(darkImage.pixelColor(5, 5), QColor(0xF8, 0xFA, 0xFC));
        // The two whole images must be equal, pixel for pixel.
        QVERIFY(darkImage == lightImage);
    }

    void filePreviewShowsPicturesAndRefusesOthers()
    {
        ScreenHarness app;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(0x25, 0x63, 0xEB));
        // The extension is upper-case; the test still expects the picture to be shown.
        const QString picturePath = app.platform().folders.temporary() + QStringLiteral("/blue.PNG");
        QVERIFY(picture.save(picturePath, "PNG"));

        QQuickItem* column = app.place("Column { width: 400;"
                                       " FilePreview { width: 400; height: 200 }"
                                       " FilePreview { width: 400; height: 100; path: '/tmp/notes.xyz' } }");
        QVERIFY(column);
        // The first preview's path is set after creation, since the temporary path is only known
        // at run time.
        column->childItems().at(0)->setProperty("path", picturePath);

        QQuickItem* image = app.find(QStringLiteral("previewPicture"));
        QVERIFY(image);
        // Polled until the picture has loaded.
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QQuickItem* unsupported = app.find(QStringLiteral("previewUnsupported"));
        QCOMPARE(textOf(unsupported), QStringLiteral("File type not supported"));
        app.screenshot(QStringLiteral("file-preview"));
        const QImage shot = app.grab();
        // (200, 100) is the centre of the first preview, as the placed column sits at the content
        // item's origin; it must show the picture's fill.
        QCOMPARE(shot.pixelColor(200, 100), QColor(0x25, 0x63, 0xEB));
    }

    void metricsCardShowsOneRowBeforeAResultAndThreeAfter()
    {
        ScreenHarness app;
        QQuickItem* column = app.place(
            "ColumnLayout { width: 520; spacing: 16\n"
            "  SizeMetrics { objectName: 'before'; Layout.fillWidth: true; hasResult: false\n"
            "    originalText: '1000.00 B'; compressedText: ''; amountText: '' }\n"
            "  SizeMetrics { objectName: 'after'; Layout.fillWidth: true; hasResult: true\n"
            "    originalText: '1000.00 B'; compressedText: '1.17 KB'; amountText: '-20.00%' }\n"
            "  FilledButton { objectName: 'disabledButton'; text: 'Compress Now'; enabled: false }\n"
            "  FilledButton { objectName: 'focusedButton'; text: 'Download' }\n"
            "}");
        QVERIFY(column);
        // A short wait so the layout can place the cards.
        QTest::qWait(50);
        QQuickItem* before = app.find(QStringLiteral("before"));
        QQuickItem* after = app.find(QStringLiteral("after"));
        // Labels found anywhere are kept only when they lie inside the given card.
        const auto rowsIn = [&app](QQuickItem* card) {
            QStringList rows;
            for (QQuickItem* row : app.findAll(QStringLiteral("sizeRowLabel"))) {
                if (card->isAncestorOf(row))
                    rows << textOf(row);
            }
            return rows;
        };
        QCOMPARE(rowsIn(before), QStringList{"Original Size"});
        QCOMPARE(rowsIn(after), (QStringList{"Original Size", "Compressed Size", "Compression Amount"}));
        QStringList values;
        for (QQuickItem* value : app.findAll(QStringLiteral("sizeRowValue"))) {
            if (after->isAncestorOf(value))
                values << textOf(value);
        }
        QCOMPARE(values, (QStringList{"1000.00 B", "1.17 KB", "-20.00%"}));
        // A label and its value stand on one baseline.
        const QList<QQuickItem*> labels = app.findAll(QStringLiteral("sizeRowLabel"));
        const QList<QQuickItem*> valueItems = app.findAll(QStringLiteral("sizeRowValue"));
        // Labels and values pair up by index, since both lists are in the same reading order.
        QCOMPARE(labels.size(), valueItems.size());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const qreal label = labels[i]->mapToScene({0, labels[i]->baselineOffset()}).y();
            const qreal value = valueItems[i]->mapToScene({0, valueItems[i]->baselineOffset()}).y();
            // Each label's baseline lies within half a pixel of its value's baseline.
            QVERIFY2(std::abs(label - value) < 0.5, qPrintable(QStringLiteral("%1 against %2").arg(label).arg(value)));
        }

        // A button that cannot act shows the disabled fill and text colours.
        QQuickItem* button = app.find(QStringLiteral("disabledButton"));
        // 4 px in from the left edge at mid-height, on the button's fill.
        const QPointF corner = button->mapToScene(QPointF(4, button->height() / 2));
        QCOMPARE(app.grab().pixelColor(corner.toPoint()), QColor(0xCB, 0xD5, 0xE1));
        // A button reached by the keyboard shows a dark ring.
        QQuickItem* focused = app.find(QStringLiteral("focusedButton"));
        // TabFocusReason gives keyboard focus, which is the case the ring is expected for.
        focused->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(app.waitForFrame());
        // 1 px in from the left edge at mid-height, where the ring is expected.
        const QPointF edge = focused->mapToScene(QPointF(1, focused->height() / 2));
        QCOMPARE(app.grab().pixelColor(edge.toPoint()), QColor(0x0F, 0x17, 0x2A));
        app.screenshot(QStringLiteral("metrics-card"));
    }
};

// QTEST_MAIN creates a GUI application, which the window and the grabs need.
QTEST_MAIN(ScreenTest)
#include "ScreenTest.moc"
