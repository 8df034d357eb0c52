#include "ScreenHarness.h"
#include "controllers/CsvCompressController.h"
#include "controllers/HomeController.h"
#include "controllers/TxtController.h"
#include "platform/Notifier.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

namespace {

QQuickItem* focused(ScreenHarness& app)
{
    return app.window()->activeFocusItem();
}

// The home card ("tool-card-txt") that holds `item`, or an empty name.
QString cardOf(QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (item->objectName().startsWith(QStringLiteral("tool-card-")))
            return item->objectName();
    }
    return {};
}

// Presses Tab until the focus is on the Open button of `card`; false when a whole round
// of the focus chain never reaches it.
bool tabToCard(ScreenHarness& app, const QString& card)
{
    for (int presses = 0; presses < 40; ++presses) {
        QTest::keyClick(app.window(), Qt::Key_Tab);
        if (focused(app) && focused(app)->objectName() == QStringLiteral("openButton") && cardOf(focused(app)) == card)
            return true;
    }
    return false;
}

// Whether `item` lies wholly inside the visible part of `view`.
bool inSight(QQuickItem* item, QQuickItem* view)
{
    const QRectF box = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
    return box.top() >= -0.5 && box.bottom() <= view->height() + 0.5;
}

// Whether the pixels of `item` as drawn in `after` differ from those in `before`.
bool drawnDifferently(const QImage& before, const QImage& after, QQuickItem* item)
{
    const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    return before.copy(box) != after.copy(box);
}

bool anyRingShown(QQuickItem* item)
{
    if (item->isVisible() && item->property("visualFocus").toBool())
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), anyRingShown);
}

// The texts of the tooltips the window shows now, once they have faded in.
QStringList shownToolTips(ScreenHarness& app)
{
    QStringList texts;
    for (QQuickItem* popup : app.findAll(QString())) {
        if (!popup->inherits("QQuickPopupItem") || popup->opacity() < 1)
            continue;
        for (QQuickItem* label : popup->childItems()) {
            if (label->isVisible() && label->inherits("QQuickText"))
                texts << label->property("text").toString();
        }
    }
    return texts;
}

QString writeNotes(ScreenHarness& app)
{
    return writeTestFile(app.platform().folders.temporary() + "/../notes.txt", "Meeting   notes  \n\n\n\nEnd.   \n");
}

} // namespace

class KeyboardScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // From home to a result in Downloads and back, without the mouse: Tab to the card,
    // Return to open it, a drop to pick, Ctrl+Return to compact, Ctrl+S to download,
    // Escape back to the card that opened the tool.
    void aWholeToolByKeyboardAlone()
    {
        ScreenHarness app;
        const QImage unfocused = app.grab();
        QVERIFY(tabToCard(app, QStringLiteral("tool-card-txt")));
        QQuickItem* openButton = focused(app);
        QVERIFY(openButton->property("visualFocus").toBool());
        QVERIFY(app.waitForFrame());
        QVERIFY(drawnDifferently(unfocused, app.grab(), openButton));
        app.screenshot(QStringLiteral("keyboard-home-card-focus"));

        QTest::keyClick(app.window(), Qt::Key_Return);
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/TxtCompressScreen"));
        // The new page's first control takes the keyboard, ring and all.
        QCOMPARE(focused(app)->objectName(), QStringLiteral("backButton"));
        QVERIFY(focused(app)->property("visualFocus").toBool());
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-text-back-focus"));

        QVERIFY(app.drop(QUrl::fromLocalFile(writeNotes(app))));
        auto* controller = app.shell().registry().find<TxtController>();
        QVERIFY(controller);
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Picked);

        QTest::keyClick(app.window(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Done);
        QTRY_COMPARE(textOf(app.find(QStringLiteral("mainButton"))), QStringLiteral("Download Text File"));

        QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
        const QString copy = app.platform().folders.downloads().value() + "/Zestpak_notes_compressed.txt";
        QTRY_VERIFY(QFile::exists(copy));
        QFile result(copy);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("Meeting notes\n\nEnd."));

        QTest::keyClick(app.window(), Qt::Key_Escape);
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().depth(), 1);
        QCOMPARE(focused(app), openButton);
        QVERIFY(openButton->property("visualFocus").toBool());
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-home-focus-returned"));
    }

    // Tab and Return alone reach and press every button of a tool.
    void tabAndReturnPressTheButtons()
    {
        ScreenHarness app;
        QVERIFY(tabToCard(app, QStringLiteral("tool-card-txt")));
        QTest::keyClick(app.window(), Qt::Key_Return);
        QVERIFY(app.settle());

        app.platform().filePicker.answers.push_back(writeNotes(app));
        QTest::keyClick(app.window(), Qt::Key_Tab);
        QCOMPARE(focused(app)->objectName(), QStringLiteral("shellAction"));
        QTest::keyClick(app.window(), Qt::Key_Return);
        auto* controller = app.shell().registry().find<TxtController>();
        QVERIFY(controller);
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Picked);

        QTest::keyClick(app.window(), Qt::Key_Tab);
        QCOMPARE(focused(app)->objectName(), QStringLiteral("mainButton"));
        QTest::keyClick(app.window(), Qt::Key_Space);
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Done);
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-text-main-button-focus"));
    }

    void waysBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers();
        // The mouse's back button stands in this table as key 0.
        QTest::newRow("mouse back button") << 0 << Qt::KeyboardModifiers();
    }

    void waysBack()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ScreenHarness app;
        const auto pressBack = [&] {
            if (key == 0)
                QTest::mouseClick(app.window(), Qt::BackButton, {}, QPoint(app.window()->width() / 2, app.window()->height() / 2));
            else
                QTest::keyClick(app.window(), Qt::Key(key), modifiers);
        };
        pressBack();
        QCOMPARE(app.shell().navigator().depth(), 1);

        QVERIFY(app.openTool(QStringLiteral("tool-card-zip")));
        QCOMPARE(app.shell().navigator().depth(), 2);
        pressBack();
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().depth(), 1);
        QVERIFY(app.find(QStringLiteral("toolGrid")));
    }

    // Backspace in the search field deletes, it never leaves the page.
    void textFieldsKeepTheirKeys()
    {
        ScreenHarness app;
        QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
        app.typeText(QStringLiteral("zipx"));
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        QCOMPARE(textOf(app.find(QStringLiteral("searchField"))), QStringLiteral("zip"));
        QCOMPARE(app.shell().navigator().depth(), 1);
    }

    void searchFieldKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // pressed in the field; 0 clicks the clear button, 1 reaches it by Tab and presses Space
        QTest::addColumn<QString>("query"); // afterwards
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("fieldFocused");
        QTest::newRow("clear button clicked") << "zip" << 0 << "" << "/" << true;
        QTest::newRow("clear button by keyboard") << "zip" << 1 << "" << "/" << true;
        QTest::newRow("Escape clears") << "zip" << int(Qt::Key_Escape) << "" << "/" << true;
        QTest::newRow("Escape on an empty search") << "" << int(Qt::Key_Escape) << "" << "/" << true;
        QTest::newRow("Return on one match") << "pdf" << int(Qt::Key_Return) << "pdf" << "/PdfCompressView" << false;
        QTest::newRow("Enter on one match") << "csv" << int(Qt::Key_Enter) << "csv" << "/CsvZestpak" << false;
        QTest::newRow("Return on two matches") << "doc" << int(Qt::Key_Return) << "doc" << "/" << true;
        QTest::newRow("Return on none") << "json" << int(Qt::Key_Return) << "json" << "/" << true;
    }

    // The search keeps the keyboard while it is emptied, by its clear button or
    // Escape, so the next search is typed at once; Return opens the one tool found.
    void searchFieldKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, query);
        QFETCH(QString, page);
        QFETCH(bool, fieldFocused);
        ScreenHarness app;
        HomeController* home = app.shell().registry().find<HomeController>();
        QVERIFY(home);
        QQuickItem* search = app.find(QStringLiteral("searchField"));
        QVERIFY(search);
        app.click(search);
        app.typeText(typed);
        QVERIFY(app.waitForFrame());
        if (key == 0) {
            app.click(app.find(QStringLiteral("clearSearchButton")));
        } else if (key == 1) {
            QTest::keyClick(app.window(), Qt::Key_Tab);
            QCOMPARE(focused(app)->objectName(), QStringLiteral("clearSearchButton"));
            QTest::keyClick(app.window(), Qt::Key_Space);
        } else {
            QTest::keyClick(app.window(), Qt::Key(key));
        }
        QVERIFY(app.settle());
        QCOMPARE(home->query(), query);
        QCOMPARE(app.shell().navigator().topName(), page);
        QCOMPARE(focused(app) == search, fieldFocused);
        if (!fieldFocused)
            return;
        QCOMPARE(textOf(search), query);
        app.typeText(QStringLiteral("x"));
        QCOMPARE(textOf(search), query + QStringLiteral("x"));
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-search-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    void ctrlQQuits_data()
    {
        QTest::addColumn<QString>("card"); // a tool opened first, or none
        QTest::addColumn<QString>("focus"); // a control that holds the keyboard, or none
        QTest::newRow("home") << QString() << QString();
        QTest::newRow("home, typing a search") << QString() << "searchField";
        QTest::newRow("a tool page, on Open File") << "tool-card-txt" << "shellAction";
    }

    // Ctrl+Q closes the window from any page, whatever holds the keyboard, as the
    // window's close button does (the program then ends and cleans up as on close).
    void ctrlQQuits()
    {
        QFETCH(QString, card);
        QFETCH(QString, focus);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ScreenHarness app;
        if (!card.isEmpty())
            QVERIFY(app.openTool(card));
        if (!focus.isEmpty()) {
            app.find(focus)->forceActiveFocus(Qt::TabFocusReason);
            QCOMPARE(focused(app)->objectName(), focus);
        }
        QSignalSpy closed(app.window(), &QWindow::visibleChanged);
        QTest::keyClick(app.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!app.window()->isVisible());
    }

    void tooltipsNameShortcuts_data()
    {
        QTest::addColumn<QString>("card"); // the tool opened, or none for home
        // "", "typed" for a search typed first, "picked" for a file picked and
        // "compacted" for a result offered
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("Back") << "tool-card-txt" << "" << "backButton" << "Back (Esc)";
        QTest::newRow("Open File") << "tool-card-txt" << "" << "shellAction" << "Open File (Ctrl+O)";
        QTest::newRow("Pick Folder") << "tool-card-folder" << "" << "shellAction" << "Pick Folder (Ctrl+O)";
        QTest::newRow("Compact Text") << "tool-card-txt" << "picked" << "mainButton" << "Compact Text (Ctrl+Return)";
        QTest::newRow("Download Text File") << "tool-card-txt" << "compacted" << "mainButton" << "Download Text File (Ctrl+S)";
        QTest::newRow("search") << "" << "" << "searchField" << "Search tools (Ctrl+F)";
        QTest::newRow("clear search") << "" << "typed" << "clearSearchButton" << "Clear search (Esc)";
        QTest::newRow("settings, no shortcut") << "" << "" << "settingsButton" << "Settings";
    }

    // A control's tooltip, shown while the pointer rests on it, says what it does and
    // the key that does the same.
    void tooltipsNameShortcuts()
    {
        QFETCH(QString, card);
        QFETCH(QString, step);
        QFETCH(QString, control);
        QFETCH(QString, tooltip);
        // The offscreen platform has no hover effects, which a desktop's theme turns on.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        ScreenHarness app;
        if (!card.isEmpty())
            QVERIFY(app.openTool(card));
        if (step == QStringLiteral("typed"))
            app.shell().registry().find<HomeController>()->setQuery(QStringLiteral("zip"));
        // By drop and key, so that the pointer has rested on no control before.
        if (step == QStringLiteral("picked") || step == QStringLiteral("compacted")) {
            QVERIFY(app.drop(QUrl::fromLocalFile(writeNotes(app))));
            QTRY_COMPARE(app.shell().registry().find<TxtController>()->stage(), FileToolController::Stage::Picked);
        }
        if (step == QStringLiteral("compacted")) {
            QTest::keyClick(app.window(), Qt::Key_Return, Qt::ControlModifier);
            QTRY_COMPARE(app.shell().registry().find<TxtController>()->stage(), FileToolController::Stage::Done);
        }
        QVERIFY(app.waitForFrame());
        QQuickItem* item = app.find(control);
        QVERIFY(item);
        QCOMPARE(shownToolTips(app), QStringList());
        QTest::mouseMove(app.window(), compactra::testing::sceneRectOf(item).center());
        QTRY_COMPARE(shownToolTips(app), QStringList{tooltip});
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("tooltip-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
    }

    void searchKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("slash") << int(Qt::Key_Slash) << Qt::KeyboardModifiers();
    }

    // The key takes the focus to the search, where what follows is typed; the same key
    // on a tool page does nothing to the home page below it.
    void searchKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ScreenHarness app;
        QVERIFY(tabToCard(app, QStringLiteral("tool-card-image")));
        QTest::keyClick(app.window(), Qt::Key(key), modifiers);
        QQuickItem* search = app.find(QStringLiteral("searchField"));
        QCOMPARE(focused(app), search);
        app.typeText(QStringLiteral("zip/"));
        QCOMPARE(textOf(search), QStringLiteral("zip/"));
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-search-focus"));

        app.shell().registry().find<HomeController>()->setQuery(QString());
        QVERIFY(app.waitForFrame());
        QVERIFY(app.openTool(QStringLiteral("tool-card-zip")));
        QTest::keyClick(app.window(), Qt::Key(key), modifiers);
        QVERIFY(!search->hasActiveFocus());
        QCOMPARE(textOf(search), QString());
    }

    // Each shortcut presses its button only while that button is shown: no compress
    // before a pick (which would show the "pick a file first" banner), no download
    // before a result, no second compress over a result, no dialog on the home page.
    void shortcutsFollowTheButtonsShown()
    {
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        const QString notes = writeNotes(app);
        app.platform().filePicker.answers.push_back(notes);
        QTest::keyClick(app.window(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(app.platform().filePicker.answers.size(), size_t(1));

        QVERIFY(app.openTool(QStringLiteral("tool-card-txt")));
        auto* controller = app.shell().registry().find<TxtController>();
        QVERIFY(controller);
        QTest::keyClick(app.window(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(controller->stage(), FileToolController::Stage::Empty);

        QTest::keyClick(app.window(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(app.platform().filePicker.answers.empty());
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Picked);
        QCOMPARE(controller->fileName(), QStringLiteral("notes.txt"));
        QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(controller->stage(), FileToolController::Stage::Picked);

        QTest::keyClick(app.window(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QTRY_COMPARE(controller->stage(), FileToolController::Stage::Done);
        QSignalSpy results(controller, &FileToolController::resultChanged);
        QTest::keyClick(app.window(), Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(100);
        QCOMPARE(results.count(), 0);
        QCOMPARE(banners.count(), 0);
        QVERIFY(QDir(app.platform().folders.downloads().value()).isEmpty());
    }

    void shortcutsNeverPressTheFocusedControl_data()
    {
        QTest::addColumn<bool>("withResult"); // compacted first, so that Download is shown
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        QTest::newRow("Ctrl+Return on Back, nothing picked") << false << "backButton" << int(Qt::Key_Return) << ctrl;
        QTest::newRow("Ctrl+Return on Open File, nothing picked") << false << "shellAction" << int(Qt::Key_Return) << ctrl;
        QTest::newRow("Ctrl+Return on Download") << true << "mainButton" << int(Qt::Key_Return) << ctrl;
        QTest::newRow("Ctrl+Enter on Open File over a result")
            << true << "shellAction" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
        QTest::newRow("Ctrl+Return on Back over a result") << true << "backButton" << int(Qt::Key_Return) << ctrl;
        QTest::newRow("Ctrl+S on Open File, nothing picked") << false << "shellAction" << int(Qt::Key_S) << ctrl;
    }

    // A shortcut whose button is not shown does nothing, whatever has the focus: it
    // neither leaves the tool, nor opens the dialog (which would replace the result),
    // nor downloads.
    void shortcutsNeverPressTheFocusedControl()
    {
        QFETCH(bool, withResult);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ScreenHarness app;
        QVERIFY(app.openTool(QStringLiteral("tool-card-txt")));
        FileToolController::Stage expected = FileToolController::Stage::Empty;
        if (withResult) {
            auto* picked = app.pickFile<TxtController>(writeNotes(app));
            QVERIFY(picked);
            app.click(app.find(QStringLiteral("mainButton")));
            QTRY_COMPARE(picked->stage(), FileToolController::Stage::Done);
            QTRY_COMPARE(textOf(app.find(QStringLiteral("mainButton"))), QStringLiteral("Download Text File"));
            expected = FileToolController::Stage::Done;
        }
        auto* controller = app.shell().registry().find<TxtController>();
        QVERIFY(controller);
        QQuickItem* control = app.find(focus);
        QVERIFY(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(focused(app), control);
        // An answer waits in the dialog: a dialog that opened would take it.
        app.platform().filePicker.answers.push_back(writeTestFile(app.platform().folders.temporary() + "/../other.txt", "x"));

        QTest::keyClick(app.window(), Qt::Key(key), modifiers);
        QTest::qWait(100);
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().depth(), 2);
        QCOMPARE(app.platform().filePicker.answers.size(), size_t(1));
        QCOMPARE(controller->stage(), expected);
        QVERIFY(QDir(app.platform().folders.downloads().value()).isEmpty());
    }

    // On a small window Tab reaches the cards below the fold and the grid brings each
    // into sight, going down and, with Shift+Tab, back up.
    void theGridFollowsTheKeyboard()
    {
        ScreenHarness app;
        app.resize(900, 480);
        QQuickItem* grid = app.find(QStringLiteral("toolGrid"));
        QVERIFY(tabToCard(app, QStringLiteral("tool-card-zip")));
        QTRY_VERIFY(inSight(focused(app), grid));
        QVERIFY(grid->property("contentY").toReal() > 0);
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("keyboard-grid-scrolled"));

        while (cardOf(focused(app)) != QStringLiteral("tool-card-image")) {
            QVERIFY(!cardOf(focused(app)).isEmpty());
            QTest::keyClick(app.window(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(inSight(focused(app), grid));
        }
        QVERIFY(focused(app)->property("visualFocus").toBool());
    }

    // Under the mouse nothing shows a ring, on home, on an opened tool, or back home,
    // so that the window looks as it did before it answered the keyboard.
    void theMouseShowsNoRing()
    {
        ScreenHarness app;
        QVERIFY(!anyRingShown(app.window()->contentItem()));
        QVERIFY(app.openTool(QStringLiteral("tool-card-txt")));
        QVERIFY(!anyRingShown(app.window()->contentItem()));
        // Space on a page opened by the mouse presses nothing that nobody sees.
        QTest::keyClick(app.window(), Qt::Key_Space);
        QCOMPARE(app.shell().navigator().depth(), 2);
        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        QVERIFY(!anyRingShown(app.window()->contentItem()));
    }

    void tableKeys_data()
    {
        QTest::addColumn<QList<int>>("keys"); // key combinations, pressed in turn
        QTest::addColumn<QString>("atX"); // "start", "end" or "moved"
        QTest::addColumn<QString>("atY");
        const auto keys = [](std::initializer_list<QKeyCombination> combinations) {
            QList<int> list;
            for (const QKeyCombination combination : combinations)
                list << combination.toCombined();
            return list;
        };
        QTest::newRow("Down") << keys({Qt::Key_Down}) << "start" << "moved";
        QTest::newRow("Right") << keys({Qt::Key_Right}) << "moved" << "start";
        QTest::newRow("PgDn") << keys({Qt::Key_PageDown}) << "start" << "moved";
        QTest::newRow("End") << keys({Qt::Key_End}) << "end" << "start";
        QTest::newRow("Ctrl+End") << keys({Qt::CTRL | Qt::Key_End}) << "end" << "end";
        QTest::newRow("Ctrl+End, Ctrl+Home") << keys({Qt::CTRL | Qt::Key_End, Qt::CTRL | Qt::Key_Home}) << "start" << "start";
        QTest::newRow("Ctrl+End, Home") << keys({Qt::CTRL | Qt::Key_End, Qt::Key_Home}) << "start" << "end";
        QTest::newRow("PgDn, PgUp") << keys({Qt::Key_PageDown, Qt::Key_PageUp}) << "start" << "start";
        QTest::newRow("Up at the top") << keys({Qt::Key_Up}) << "start" << "start";
    }

    // The spreadsheet preview scrolls from the keyboard once Tab has reached it.
    void tableKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, atX);
        QFETCH(QString, atY);
        ScreenHarness app;
        QByteArray csv;
        for (int row = 0; row < 300; ++row) {
            for (int column = 0; column < 40; ++column)
                csv += "cell " + QByteArray::number(row) + "-" + QByteArray::number(column) + (column < 39 ? "," : "\n");
        }
        const QString path = writeTestFile(app.platform().folders.temporary() + "/../wide.csv", csv);
        QVERIFY(app.openTool(QStringLiteral("tool-card-csv")));
        QVERIFY(app.pickFile<CsvCompressController>(path));
        QQuickItem* table = app.find(QStringLiteral("sheetTable"));
        QVERIFY(table);
        for (int presses = 0; presses < 6 && focused(app) != table; ++presses)
            QTest::keyClick(app.window(), Qt::Key_Tab);
        QCOMPARE(focused(app), table);

        for (const int combined : keys) {
            const QKeyCombination combination = QKeyCombination::fromCombined(combined);
            QTest::keyClick(app.window(), combination.key(), combination.keyboardModifiers());
            // A person's keys come in frames apart.
            QVERIFY(app.waitForFrame());
        }
        QVERIFY(app.waitForFrame());
        const auto where = [table](const char* position, const char* extent, const char* view) {
            const qreal at = table->property(position).toReal();
            const qreal last = table->property(extent).toReal() - table->property(view).toReal();
            return at <= 0.5 ? QStringLiteral("start") : at >= last - 0.5 ? QStringLiteral("end") : QStringLiteral("moved");
        };
        QCOMPARE(where("contentX", "contentWidth", "width"), atX);
        QCOMPARE(where("contentY", "contentHeight", "height"), atY);
        if (QTest::currentDataTag() == QByteArray("Ctrl+End")) {
            QTRY_VERIFY(app.sheetCellTexts().contains(QStringLiteral("cell 299-39")));
            app.screenshot(QStringLiteral("keyboard-sheet-bottom-right"));
        }
    }
};

QTEST_MAIN(KeyboardScreenTest)
#include "KeyboardScreenTest.moc"
