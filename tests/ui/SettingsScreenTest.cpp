/*
 * Drives the settings screen and the screens reached from it through a ScreenHarness. It checks
 * tile texts, navigation depth, FAQ cards opened by mouse and keyboard, the footer year read from
 * the harness clock, contact links handed to the platform's link launcher, and the policy web
 * pages' loading overlay. Most tests build their own harness and set platform state on
 * app.platform() before any screen opens: the clock, the launcher's outcome or a web runtime
 * failure. The helpers click an item by object name and wait with settle(). They return false when
 * settling fails or the wrong route is on top, so callers wrap them in QVERIFY.
 */
#include "ScreenHarness.h"
#include "controllers/ToolCatalog.h"
#include "controllers/WebPageController.h"
#include "tools/Tool.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// Links in the statically built QML plugin so its types register; the metatype declaration lets
// LinkTarget serve as a QTest data column.
Q_IMPORT_QML_PLUGIN(CompactraPlugin)
Q_DECLARE_METATYPE(compactra::LinkTarget)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;

namespace {

// Loading a page starts the web engine's processes; give it time on a slow machine.
constexpr int kPageTimeoutMs = 30000;

// Succeeds only when settling finished and the navigator's top route is the settings screen.
[[nodiscard]] bool openSettings(ScreenHarness& app)
{
    app.click(app.find(QStringLiteral("settingsButton")));
    return app.settle() && app.shell().navigator().topName() == QStringLiteral("/SettingsView");
}

// Tile names and routes share the screen name: "FAQView" clicks "settingsTile-FAQView" and then
// expects "/FAQView" on top.
[[nodiscard]] bool openFromSettings(ScreenHarness& app, const QString& screen)
{
    app.click(app.find(QStringLiteral("settingsTile-") + screen));
    return app.settle() && app.shell().navigator().topName() == QStringLiteral("/") + screen;
}

// Reports only whether settling finished; callers check the resulting route or depth themselves.
[[nodiscard]] bool back(ScreenHarness& app)
{
    app.click(app.find(QStringLiteral("backButton")));
    return app.settle();
}

// An item counts as shown exactly when the harness can find it by name.
bool isShown(const ScreenHarness& app, const QString& objectName)
{
    return app.find(objectName) != nullptr;
}

// Builds the instant from local date and time, so the year the screen derives from the clock
// matches the year written here in any time zone.
qint64 localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

} // namespace

// Each private slot is one QTest case; a slot ending in _data supplies the rows for the slot of
// the same name, run once per row.
class SettingsScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settingsListShowsItsTiles()
    {
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QCOMPARE(textOf(app.find(QStringLiteral("pageTitle"))), QStringLiteral("Settings"));
        QCOMPARE(textOf(app.find(QStringLiteral("settingsProductName"))), QStringLiteral("Compactra"));
        QCOMPARE(textOf(app.find(QStringLiteral("settingsMakerLine"))), QStringLiteral("Varnholt • v1.0.0.0"));
        QCOMPARE(textOf(app.find(QStringLiteral("settingsSection"))), QStringLiteral("General"));
        // The list comparison is order-sensitive, so the tiles' order is checked along with their
        // titles.
        QCOMPARE(app.textsOf(QStringLiteral("settingsTileTitle")),
                 (QStringList{"About", "FAQ", "Support", "Privacy Policy", "Terms & Conditions"}));
        // The about tile names the product, not what the screen holds.
        QCOMPARE(app.textsOf(QStringLiteral("settingsTileSubtitle")),
                 (QStringList{"Compactra", "Common questions and answers", "Contact the team", "Read how data is handled",
                              "Review the terms of use"}));
        // The tiles' icons are our outlined ones.
        QStringList icons;
        // Each found name is cut after the "outlinedIcon-" prefix, so "outlinedIcon-info" yields
        // "info".
        for (QQuickItem* icon : app.findAll(QStringLiteral("outlinedIcon-")))
            icons << icon->objectName().mid(QStringLiteral("outlinedIcon-").size());
        QCOMPARE(icons, (QStringList{"info", "help", "support_agent", "privacy_tip", "description"}));
        // The program's icon is drawn, not a broken image.
        QQuickItem* icon = app.find(QStringLiteral("settingsAppIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->property("status").toInt(), 1 /* Image.Ready */);
        app.screenshot(QStringLiteral("settings"));
    }

    // Each row gives the screen name used for both the tile and the route, and the expected page
    // title; an empty title means no title item may exist.
    void everyTileOpensItsScreenAndBackReturns_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        QTest::newRow("about") << "AboutUsView" << "About Us";
        QTest::newRow("faq") << "FAQView" << "FAQ";
        QTest::newRow("support") << "SupportView" << "Support";
        // The policy pages have no title, only the way back.
        QTest::newRow("privacy") << "PrivacyPolicyWindowsView" << QString();
        QTest::newRow("terms") << "TermsConditionWindowsView" << QString();
    }

    void everyTileOpensItsScreenAndBackReturns()
    {
        QFETCH(QString, screen);
        QFETCH(QString, title);
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, screen));
        // Depth 3 counts the home screen, settings and the opened screen.
        QCOMPARE(app.shell().navigator().depth(), 3);
        if (!title.isEmpty())
            QCOMPARE(textOf(app.find(QStringLiteral("pageTitle"))), title);
        else
            QVERIFY(!isShown(app, QStringLiteral("pageTitle")));

        // The first back must land on settings, not skip to home.
        QVERIFY(back(app));
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/SettingsView"));
        // The second back reaches the root; the tool card image shows the home screen is really
        // drawn there.
        QVERIFY(back(app));
        QCOMPARE(app.shell().navigator().depth(), 1);
        QVERIFY(isShown(app, QStringLiteral("tool-card-image")));
    }

    void screensAsDrawn()
    {
        ScreenHarness app;
        // Tall enough to see each screen whole.
        app.resize(1366, 1500);
        QVERIFY(openSettings(app));
        for (const QString& screen : {QStringLiteral("AboutUsView"), QStringLiteral("FAQView"), QStringLiteral("SupportView")}) {
            QVERIFY(openFromSettings(app, screen));
            // On the FAQ screen the third question is opened, so its screenshot shows an expanded
            // card.
            if (screen == QStringLiteral("FAQView"))
                app.click(app.findAll(QStringLiteral("faqQuestion")).value(2));
            // Waits for a rendered frame so the expansion is in the screenshot.
            QVERIFY(app.waitForFrame());
            app.screenshot(QStringLiteral("info-") + screen);
            QVERIFY(back(app));
        }
        // After the loop, settings is on top again, so the smaller shot opens its screen directly
        // without reopening settings.
        app.resize(1366, 768);
        QVERIFY(openFromSettings(app, QStringLiteral("AboutUsView")));
        app.screenshot(QStringLiteral("info-AboutUsView-1366x768"));
    }

    void faqCardsToggleOnTheirOwnAndStartClosed()
    {
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("FAQView")));
        const QList<QQuickItem*> questions = app.findAll(QStringLiteral("faqQuestion"));
        // All eight questions exist, but no answer item exists until a card opens, so counting
        // answers counts open cards.
        QCOMPARE(questions.size(), 8);
        QCOMPARE(textOf(questions[0]), QStringLiteral("What file formats can I compress with this app?"));
        QCOMPARE(textOf(questions[7]), QStringLiteral("How can I report a bug or suggest a new feature?"));
        QVERIFY(app.findAll(QStringLiteral("faqAnswer")).isEmpty());

        app.click(questions[0]);
        app.click(questions[2]);
        // QTRY waits for the cards to open; two open at once shows that opening one does not close
        // another.
        QTRY_COMPARE(app.findAll(QStringLiteral("faqAnswer")).size(), 2);
        // The second answer found belongs to the third question, the later of the two opened.
        QCOMPARE(textOf(app.findAll(QStringLiteral("faqAnswer")).value(1)),
                 QStringLiteral("Yes. All file processing and compression tasks are performed entirely on your device. "
                                "Your files are never uploaded to external servers during compression."));
        // Clicking the first question again closes only that card.
        app.click(questions[0]);
        QTRY_COMPARE(app.findAll(QStringLiteral("faqAnswer")).size(), 1);
        QVERIFY(app.waitForFrame());
        // The remaining answer is drawn below the third question, which ties it to that card.
        QVERIFY(app.find(QStringLiteral("faqAnswer"))->mapToScene({0, 0}).y() > questions[2]->mapToScene({0, 0}).y());

        // The keyboard opens a card too.
        QQuickItem* card = questions[7]->parentItem();
        // Walks up from the question label to its enclosing button, because keyboard focus goes to
        // the button, not the text.
        while (card && !card->inherits("QQuickAbstractButton"))
            card = card->parentItem();
        QVERIFY(card);
        card->forceActiveFocus(Qt::TabFocusReason);
        // Space activates the focused button, opening the last card beside the third one already
        // open.
        QTest::keyClick(app.window(), Qt::Key_Space);
        QTRY_COMPARE(app.findAll(QStringLiteral("faqAnswer")).size(), 2);

        QVERIFY(back(app));
        QVERIFY(openFromSettings(app, QStringLiteral("FAQView")));
        // A fresh visit starts with every card closed; open state is not kept between visits.
        QVERIFY(app.findAll(QStringLiteral("faqAnswer")).isEmpty());
    }

    void theKeyboardReachesEveryCardAndScrollsItIntoSight()
    {
        ScreenHarness app;
        // A 500-pixel-high window leaves the last card out of sight at first, so reaching it needs
        // scrolling.
        app.resize(1366, 500);
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("FAQView")));
        const QList<QQuickItem*> questions = app.findAll(QStringLiteral("faqQuestion"));
        QCOMPARE(questions.size(), 8);
        QQuickItem* last = questions.last();
        // From the back button, Tab walks through the cards to the last one.
        const auto lastHasFocus = [&app, last] {
            QQuickItem* focused = app.window()->activeFocusItem();
            return focused && focused != last && focused->isAncestorOf(last) && focused->inherits("QQuickAbstractButton");
        };
        // Presses Tab up to 12 times, stopping as soon as the last card's button holds focus.
        for (int i = 0; i < 12 && !lastHasFocus(); ++i)
            QTest::keyClick(app.window(), Qt::Key_Tab);
        QVERIFY(lastHasFocus());
        QVERIFY(app.waitForFrame());
        const qreal top = last->mapToScene({0, 0}).y();
        // The focused card must lie wholly between y 64 and the window's 500-pixel bottom; on
        // failure the message shows the top found.
        QVERIFY2(top > 64 && top + last->height() < 500, qPrintable(QString::number(top)));
        QTest::keyClick(app.window(), Qt::Key_Space);
        // Only the opening 38 characters of the last answer are compared.
        QTRY_COMPARE(textOf(app.find(QStringLiteral("faqAnswer"))).left(38), QStringLiteral("You can contact our support team throu"));
        // The opened answer is scrolled into sight too.
        QQuickItem* answer = app.find(QStringLiteral("faqAnswer"));
        // The answer's bottom edge must come inside the window, so opening the card scrolled the
        // list further.
        QTRY_VERIFY(answer->mapToScene({0, answer->height()}).y() < 500);
        app.screenshot(QStringLiteral("info-FAQView-keyboard"));
    }

    void aboutFooterTakesTheYearAtDrawing()
    {
        ScreenHarness app;
        // The clock is set to one second before the new year, before the About screen is created.
        app.platform().clock.now = localTime(2026, 12, 31, 23, 59, 59);
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("AboutUsView")));
        QCOMPARE(textOf(app.find(QStringLiteral("aboutFooter"))), QStringLiteral("© 2026 Varnholt. All rights reserved."));

        // An open screen keeps the year it was drawn with; the next visit takes the new one.
        app.platform().clock.now = localTime(2027, 1, 1, 0, 0, 1);
        // Waiting a frame gives the screen a chance to redraw; the footer must keep the year it
        // was first drawn with.
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find(QStringLiteral("aboutFooter"))), QStringLiteral("© 2026 Varnholt. All rights reserved."));
        QVERIFY(back(app));
        QVERIFY(openFromSettings(app, QStringLiteral("AboutUsView")));
        QCOMPARE(textOf(app.find(QStringLiteral("aboutFooter"))), QStringLiteral("© 2027 Varnholt. All rights reserved."));
    }

    // The mail entry is tried with the launcher succeeding and failing; the web entry opens with a
    // different link target.
    void aboutContactsOpenTheirLinks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("launcherSucceeds");
        QTest::addColumn<QString>("link");
        QTest::addColumn<LinkTarget>("target");
        QTest::newRow("mail") << "aboutMailLink" << true << "mailto:support@varnholt.com?subject=Support%3A%20Compactra"
                              << LinkTarget::SystemDefault;
        QTest::newRow("mail, no mail program") << "aboutMailLink" << false
                                               << "mailto:support@varnholt.com?subject=Support%3A%20Compactra"
                                               << LinkTarget::SystemDefault;
        QTest::newRow("web") << "aboutWebLink" << true << "https://www.varnholt.com" << LinkTarget::ExternalApplication;
    }

    void aboutContactsOpenTheirLinks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, launcherSucceeds);
        QFETCH(QString, link);
        QFETCH(LinkTarget, target);
        ScreenHarness app;
        // The launcher's result is fixed before the click so the screen's reaction to failure can
        // be checked.
        app.platform().linkLauncher.succeeds = launcherSucceeds;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("AboutUsView")));
        QQuickItem* item = app.find(entry);
        // A mailto entry shows only the bare address, while the web entry shows its full link.
        QCOMPARE(textOf(item), link.startsWith(QStringLiteral("mailto:")) ? QStringLiteral("support@varnholt.com") : link);
        app.click(item);
        QTRY_COMPARE(app.platform().linkLauncher.opened.size(), 1);
        // FullyEncoded keeps the percent-escaped subject, so the string matches character for
        // character.
        QCOMPARE(app.platform().linkLauncher.opened[0].toString(QUrl::FullyEncoded), link);
        QCOMPARE(app.platform().linkLauncher.targets[0], target);
        // Whatever the system did, the screen stays as it was and says nothing.
        QVERIFY(app.waitForFrame());
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/AboutUsView"));
        // Even when the launcher fails, no banner appears and the route is unchanged.
        QVERIFY(!isShown(app, QStringLiteral("notificationBanner")));
    }

    void supportShowsTheAddressWithoutALink()
    {
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("SupportView")));
        QCOMPARE(textOf(app.find(QStringLiteral("supportEmail"))), QStringLiteral("support@varnholt.com"));
        QCOMPARE(app.textsOf(QStringLiteral("supportPoint")),
                 (QStringList{"Technical Issues", "Bug Reports", "Feature Requests", "General Queries", "Application Feedback"}));
        // Clicking the address chip opens nothing; the address is shown for reading only.
        app.click(app.find(QStringLiteral("supportEmailChip")));
        QVERIFY(app.waitForFrame());
        QVERIFY(app.platform().linkLauncher.opened.isEmpty());
    }

    // Each policy page links to the other, which drives the in-page navigation below.
    void policyPageShowsTheOverlayWhileANavigationRuns_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("linkedPage");
        QTest::newRow("privacy") << "PrivacyPolicyWindowsView" << "privacy-policy.html" << "terms.html";
        QTest::newRow("terms") << "TermsConditionWindowsView" << "terms.html" << "privacy-policy.html";
    }

    void policyPageShowsTheOverlayWhileANavigationRuns()
    {
        QFETCH(QString, screen);
        QFETCH(QString, page);
        QFETCH(QString, linkedPage);
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, screen));
        // Right after opening, before loading ends, the overlay and its spinner are present.
        QVERIFY(isShown(app, QStringLiteral("webViewOverlay")));
        QVERIFY(isShown(app, QStringLiteral("webViewSpinner")));
        app.screenshot(QStringLiteral("policy-loading"));
        auto* web = app.findObject<WebPageController>();
        QVERIFY(web);
        // The spy records loading changes from here on; it is cleared before the in-page
        // navigation.
        QSignalSpy loading(web, &WebPageController::isLoadingChanged);

        QTRY_VERIFY_WITH_TIMEOUT(!web->isLoading(), kPageTimeoutMs);
        QVERIFY(!isShown(app, QStringLiteral("webViewOverlay")));
        QQuickItem* view = app.find(QStringLiteral("policyWebView"));
        QVERIFY(view);
        QVERIFY(view->property("url").toUrl().toString().endsWith(page));
        // The page itself is drawn, in its own time after loading: its heading is dark
        // ink on the page's pale ground.
        const auto darkPixelsUnderTheBar = [&app] {
            const QImage shot = app.grab();
            int dark = 0;
            for (int y = 80; y < 200; ++y) {
                for (int x = 0; x < shot.width(); x += 2)
                    dark += qGray(shot.pixel(x, y)) < 80;
            }
            return dark;
        };
        QTRY_VERIFY_WITH_TIMEOUT(darkPixelsUnderTheBar() > 100, kPageTimeoutMs);
        app.screenshot(QStringLiteral("policy-") + screen);

        // A link followed inside the page brings the overlay back until it has loaded.
        loading.clear();
        // Calls the web view's runJavaScript by name to click the anchor whose href is the other
        // page; invokeMethod returns false if no such method exists.
        QVERIFY(QMetaObject::invokeMethod(view, "runJavaScript",
                                          Q_ARG(QString, QStringLiteral("document.querySelector('a[href=\"%1\"]').click()").arg(linkedPage))));
        QTRY_VERIFY_WITH_TIMEOUT(view->property("url").toUrl().toString().endsWith(linkedPage), kPageTimeoutMs);
        // Waits until loading has ended and at least two changes arrived; the exact check then
        // demands one start and one end, with no extra toggling.
        QTRY_VERIFY_WITH_TIMEOUT(!web->isLoading() && loading.size() >= 2, kPageTimeoutMs);
        QCOMPARE(loading.size(), 2);
        QVERIFY(!isShown(app, QStringLiteral("webViewOverlay")));
    }

    void failingWebViewShowsTheWaitingTextWithoutSpinner()
    {
        ScreenHarness app;
        // With the web runtime set to fail, the web view never starts.
        app.platform().webRuntime.failure = QStringLiteral("no web engine here");
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("PrivacyPolicyWindowsView")));
        // The overlay still goes away, leaving the waiting text without a spinner and with no web
        // view.
        QTRY_VERIFY(!isShown(app, QStringLiteral("webViewOverlay")));
        QCOMPARE(textOf(app.find(QStringLiteral("webViewWaiting"))), QStringLiteral("Initializing WebView..."));
        QVERIFY(!isShown(app, QStringLiteral("webViewSpinner")));
        QVERIFY(!isShown(app, QStringLiteral("policyWebView")));
        // The runtime's failure text is logged after a fixed prefix.
        QVERIFY(app.platform().debugLog.lines.contains(QStringLiteral("Windows WebView error: no web engine here")));
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("policy-failed"));
        // The back arrow is drawn in black.
        QCOMPARE(compactra::testing::darkestIn(app.grab(), compactra::testing::sceneRectOf(app.find(QStringLiteral("backButton")))),
                 QColor(Qt::black));

        QVERIFY(back(app));
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/SettingsView"));
    }

    // The privacy page names, for a system without Downloads, the tools that save into
    // Documents and those that refuse, as the tools do.
    void privacyPageStatesEachToolsDownloadRule()
    {
        // Reads the page bundled as a Qt resource, the same one the web view shows.
        QFile page(QStringLiteral(":/pages/privacy-policy.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        const auto named = [&html](const QString& list) {
            const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("<span class=\"%1\">([^<]*)</span>").arg(list)).match(html);
            // Splits a list on commas or on the word "and", so "A, B and C" gives A, B and C;
            // sorting makes the page's order irrelevant.
            QStringList titles = match.captured(1).split(QRegularExpression(QStringLiteral(",\\s*|\\s+and\\s+")));
            titles.sort();
            return titles;
        };
        QStringList documents;
        QStringList refuse;
        // Each tool title goes to the Documents list or the refuse list according to its
        // descriptor's rule without Downloads.
        for (const ToolEntry& tool : toolEntries())
            (tool.descriptor().withoutDownloads == tools::WithoutDownloads::UseDocuments ? documents : refuse) << tool.title;
        documents.sort();
        refuse.sort();
        QCOMPARE(named(QStringLiteral("tools-documents")), documents);
        QCOMPARE(named(QStringLiteral("tools-refuse")), refuse);
    }

    void closingWhileLoadingDisposesTheController()
    {
        ScreenHarness app;
        QVERIFY(openSettings(app));
        QVERIFY(openFromSettings(app, QStringLiteral("TermsConditionWindowsView")));
        // The QPointer turns null once the controller is destroyed, which shows whether closing
        // disposed of it.
        QPointer<WebPageController> web = app.findObject<WebPageController>();
        QVERIFY(web);
        // Loading is still running when back is pressed, so closing interrupts a load in progress.
        QVERIFY(web->isLoading());
        QVERIFY(back(app));
        QTRY_VERIFY(web.isNull());
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/SettingsView"));
        // The engine's late reports find nothing to change; the list still answers.
        QTest::qWait(500);
        QVERIFY(openFromSettings(app, QStringLiteral("FAQView")));
    }
};

int main(int argc, char* argv[])
{
    // As in the program: the web view's graphics sharing is set up before the application.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    SettingsScreenTest test;
    // Runs every test slot on one object; the return value is nonzero when any case fails.
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsScreenTest.moc"
