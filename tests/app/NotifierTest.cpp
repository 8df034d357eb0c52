/*
 * Checks the Notifier's banners: the default look, a queue that shows one banner at a time, and a
 * posted signal emitted on every show call.
 */
#include "platform/Notifier.h"

#include <QSignalSpy>
#include <QTest>

using namespace compactra;

class NotifierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheHouseStyle()
    {
        const Banner banner;
        QVERIFY(!banner.atBottom);
        QCOMPARE(banner.durationMs, 3000);
        // Colours are given as ARGB.
        QCOMPARE(banner.background, QColor::fromRgba(0x339E9E9E));
        QCOMPARE(banner.textColor, QColor::fromRgba(0xDD000000));
    }

    void bannersQueueAndShowOneAtATime()
    {
        Notifier notifier(nullptr);
        // The first banner gets a short duration so the test need not wait the default time; the
        // second keeps the default.
        notifier.show({.title = "Error", .message = "first", .durationMs = 30});
        notifier.show({.title = "Error", .message = "second"});
        QVERIFY(notifier.showing());
        QCOMPARE(notifier.current().message, QStringLiteral("first"));
        // queued() counts only waiting banners, not the one on screen.
        QCOMPARE(notifier.queued(), 1);

        // The first hides after its own duration, the second follows after the slide out.
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.showing(), 1000);
        // After hiding, current() still returns the banner that was just shown.
        QCOMPARE(notifier.current().message, QStringLiteral("first"));
        // The second banner appears only after the slide-out, so the wait allows kSlideMs plus
        // margin.
        QTRY_VERIFY_WITH_TIMEOUT(notifier.showing(), Notifier::kSlideMs + 1000);
        QCOMPARE(notifier.current().title, QStringLiteral("Error"));
        QCOMPARE(notifier.current().message, QStringLiteral("second"));
        QCOMPARE(notifier.queued(), 0);
    }

    void everyBannerIsPostedAtOnce()
    {
        Notifier notifier(nullptr);
        QSignalSpy posted(&notifier, &Notifier::posted);
        notifier.show({.title = "Error", .message = "a"});
        notifier.show({.title = "Error", .message = "b"});
        // posted fires once per show call, at once, even for a banner still waiting in the queue.
        QCOMPARE(posted.count(), 2);
        QCOMPARE(posted.at(1).at(0).value<Banner>().message, QStringLiteral("b"));
    }
};

QTEST_GUILESS_MAIN(NotifierTest)
#include "NotifierTest.moc"
