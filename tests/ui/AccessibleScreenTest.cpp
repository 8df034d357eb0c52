#include "ScreenHarness.h"
#include "controllers/CsvCompressController.h"
#include "controllers/HomeController.h"
#include "controllers/TxtController.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::writeTestFile;

namespace {

// The roles a person can act on or read as a whole; labels are left out.
const QHash<QAccessible::Role, QString> kControlRoles = {
    {QAccessible::Button, QStringLiteral("Button")},
    {QAccessible::ButtonDropDown, QStringLiteral("ButtonDropDown")},
    {QAccessible::EditableText, QStringLiteral("EditableText")},
    {QAccessible::List, QStringLiteral("List")},
    {QAccessible::ListItem, QStringLiteral("ListItem")},
    {QAccessible::Table, QStringLiteral("Table")},
    {QAccessible::Document, QStringLiteral("Document")},
    {QAccessible::ProgressBar, QStringLiteral("ProgressBar")},
    {QAccessible::AlertMessage, QStringLiteral("AlertMessage")},
};

void walk(QAccessibleInterface* node, QStringList& controls, QStringList& names)
{
    if (!node || node->state().invisible)
        return;
    const QString name = node->text(QAccessible::Name);
    if (!name.isEmpty())
        names << name;
    if (kControlRoles.contains(node->role()))
        controls << kControlRoles.value(node->role()) + QStringLiteral(": ") + name;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), controls, names);
}

struct Tree {
    QStringList controls; // "Role: name", in the tree's order
    QStringList names; // every name, labels included
};

Tree accessibleTree(ScreenHarness& app)
{
    // As a screen reader starting up: controls name themselves once it is active.
    QAccessible::setActive(true);
    Tree tree;
    // Qt 6.4 gives the content item no interface of its own: the window's holds its items.
    walk(QAccessible::queryAccessibleInterface(app.window()), tree.controls, tree.names);
    return tree;
}

// An icon font's ligature word ("arrow_back", "upload_file") read out as text.
bool looksLikeIconWord(const QString& name)
{
    static const QRegularExpression word(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    return word.match(name).hasMatch();
}

const QStringList kCatalogue = {
    "Button: Open Image", "Button: Open PDF", "Button: Open Word", "Button: Open Excel", "Button: Open CSV",
    "Button: Open PowerPoint", "Button: Open Text", "Button: Open Folder", "Button: Open ZIP",
};

} // namespace

class AccessibleScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void homeControls_data()
    {
        QTest::addColumn<QString>("lastTool"); // a tool opened and left before, or none
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("first start") << QString() << QString()
                                     << QStringList{"Button: Settings", "EditableText: Search tools"} + kCatalogue;
        QTest::newRow("after a tool")
            << QStringLiteral("tool-card-csv") << QString()
            << QStringList{"Button: Open CSV Again", "Button: Settings", "EditableText: Search tools"} + kCatalogue;
        QTest::newRow("searching") << QString() << QStringLiteral("zip")
                                   << QStringList{"Button: Settings", "EditableText: Search tools", "Button: Clear search",
                                                  "Button: Open ZIP"};
    }

    void homeControls()
    {
        QFETCH(QString, lastTool);
        QFETCH(QString, query);
        QFETCH(QStringList, controls);
        ScreenHarness app;
        if (!lastTool.isEmpty()) {
            QVERIFY(app.openTool(lastTool));
            app.shell().navigator().back();
            QVERIFY(app.settle());
        }
        if (!query.isEmpty())
            app.shell().registry().find<HomeController>()->setQuery(query);
        QVERIFY(app.waitForFrame());

        const Tree tree = accessibleTree(app);
        QCOMPARE(tree.controls.join(QStringLiteral(" | ")), controls.join(QStringLiteral(" | ")));
        for (const QString& name : tree.names)
            QVERIFY2(!looksLikeIconWord(name), qPrintable(name));
    }

    void toolControls_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("file"); // picked, or none
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("text, nothing picked") << QStringLiteral("tool-card-txt") << QString()
                                              << QStringList{"Button: Back", "Button: Open File"};
        QTest::newRow("text, picked") << QStringLiteral("tool-card-txt") << QStringLiteral("notes.txt")
                                      << QStringList{"Button: Back", "Button: Open File", "Button: Compact Text"};
        QTest::newRow("csv, picked") << QStringLiteral("tool-card-csv") << QStringLiteral("people.csv")
                                     << QStringList{"Button: Back", "Button: Pick File", "Table: Cells of the file", "Button: Compress"};
        QTest::newRow("folder, nothing picked") << QStringLiteral("tool-card-folder") << QString()
                                                << QStringList{"Button: Back", "Button: Pick Folder"};
    }

    void toolControls()
    {
        QFETCH(QString, card);
        QFETCH(QString, file);
        QFETCH(QStringList, controls);
        ScreenHarness app;
        QVERIFY(app.openTool(card));
        if (!file.isEmpty()) {
            const QString path = writeTestFile(app.platform().folders.temporary() + "/../" + file, "Name,Age\nAda,36\n");
            app.platform().filePicker.answers.push_back(path);
            app.click(app.find(QStringLiteral("shellAction")));
            QTRY_VERIFY(app.find(QStringLiteral("mainButton")));
            QVERIFY(app.waitForFrame());
        }

        const Tree tree = accessibleTree(app);
        QStringList shown = tree.controls;
        // The sheet's cells belong to the table; the list checks the controls around it.
        shown.removeIf([](const QString& control) { return control.startsWith(QStringLiteral("ListItem")); });
        QCOMPARE(shown.join(QStringLiteral(" | ")), controls.join(QStringLiteral(" | ")));
        for (const QString& name : tree.names)
            QVERIFY2(!looksLikeIconWord(name), qPrintable(name));
    }

    // The window carries the program's name, for the window manager (the title it
    // gives the native window) and for assistive technology.
    void theWindowIsNamedForTheProgram()
    {
        ScreenHarness app;
        QVERIFY(app.waitForFrame());
        QCOMPARE(app.window()->title(), QStringLiteral("Compactra"));
        QAccessible::setActive(true);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(app.window());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Compactra"));
    }

    // Each question is an expandable button, not a box that is checked: assistive
    // technology reads whether it is open and opens or closes it with the button's
    // press action; the open answer is its description.
    void faqQuestionsAreExpandableButtons()
    {
        ScreenHarness app;
        QAccessible::setActive(true);
        QVERIFY(app.shell().navigator().open(QStringLiteral("SettingsView")));
        QVERIFY(app.settle());
        QVERIFY(app.shell().navigator().open(QStringLiteral("FAQView")));
        QVERIFY(app.settle());
        QVERIFY(app.waitForFrame());
        // The tile that holds the question text is the control.
        QList<QQuickItem*> tiles;
        for (QQuickItem* question : app.findAll(QStringLiteral("faqQuestion"))) {
            QQuickItem* tile = question;
            while (tile && !tile->inherits("QQuickAbstractButton"))
                tile = tile->parentItem();
            tiles << tile;
        }
        QCOMPARE(tiles.size(), 8);
        const auto node = [&tiles](int index) { return QAccessible::queryAccessibleInterface(tiles.value(index)); };
        for (int i = 0; i < 8; ++i) {
            QAccessibleInterface* question = node(i);
            QVERIFY(question);
            QCOMPARE(question->role(), QAccessible::Button);
            const QAccessible::State state = question->state();
            QVERIFY(state.expandable);
            QVERIFY(!state.expanded);
            QVERIFY(state.collapsed);
            QVERIFY(!state.checkable);
            QVERIFY(!state.checked);
            QVERIFY(state.focusable);
            // Its parent lists it: a screen reader walking down from the window meets it.
            QAccessibleInterface* parent = question->parent();
            QVERIFY(parent);
            QCOMPARE(parent->child(parent->indexOfChild(question)), question);
        }
        QVERIFY(accessibleTree(app).controls.contains(QStringLiteral("Button: Are my files secure and private?")));
        QCOMPARE(node(2)->text(QAccessible::Name), QStringLiteral("Are my files secure and private?"));
        QCOMPARE(node(2)->text(QAccessible::Description), QString());
        QCOMPARE(node(2)->rect().size(), QSize(int(tiles[2]->width()), int(tiles[2]->height())));

        app.click(tiles[2]);
        QTRY_VERIFY(node(2)->state().expanded);
        QVERIFY(!node(2)->state().collapsed);
        QVERIFY(node(2)->text(QAccessible::Description).startsWith(QStringLiteral("Yes. All file processing")));
        QVERIFY(!node(3)->state().expanded);
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("faq-question-open"));

        // A screen reader's press closes it again, answer and all.
        QAccessibleActionInterface* actions = node(2)->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(node(2)->state().collapsed);
        QVERIFY(!node(2)->state().expanded);
        QCOMPARE(node(2)->text(QAccessible::Description), QString());
        QVERIFY(app.findAll(QStringLiteral("faqAnswer")).isEmpty());
    }

    // A banner is an alert with its title and text while it shows, and gone from the
    // tree once it has slid out: assistive technology speaks an alert as it appears.
    void bannersAreAlerts()
    {
        ScreenHarness app;
        app.shell().registry().find<HomeController>()->navigateToDocument(QStringLiteral("json"));
        QTRY_VERIFY(accessibleTree(app).controls.contains(QStringLiteral("AlertMessage: Error")));
        QQuickItem* box = app.find(QStringLiteral("notificationBanner"));
        QVERIFY(box);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
        QVERIFY(alert);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Description), QStringLiteral("Unknown document type"));
        QTRY_VERIFY_WITH_TIMEOUT(!accessibleTree(app).controls.contains(QStringLiteral("AlertMessage: Error")), 15000);
    }
};

QTEST_MAIN(AccessibleScreenTest)
#include "AccessibleScreenTest.moc"
