#include "StatusItemDesktopTest.h"

#include <QRegularExpression>
#include <cmath>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::AccessibleElement;

class StripEndToEndTest : public testkit::StatusItemDesktopTest {
protected:
    // Seconds from a countdown's reading ("Time left 1:29:58"); absent for any other name.
    [[nodiscard]] static std::optional<int> secondsRead(const QString& name) {
        static const QRegularExpression reading(
            QStringLiteral("^Time left (\\d+):(\\d\\d):(\\d\\d)$"));
        const auto match = reading.match(name);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 +
               match.captured(3).toInt();
    }
    // Once a screen reader reads the strip's countdown as the time left until `endsAt` (a second
    // or two less allowed, as reading takes time): what it read.
    [[nodiscard]] std::optional<QString> countdownUntil(runtime::WallTime endsAt) const {
        std::optional<QString> read;
        (void)testkit::pumpUntil(
            [&] {
                const auto element =
                    m_desktop.reader().find(m_run->pid(), [](const AccessibleElement& e) {
                        return e.role == kArea && secondsRead(e.name);
                    });
                const double left = (endsAt - runtime::Clock::live().now()).count();
                if (element && std::abs(*secondsRead(element->name) - left) <= 2.5) {
                    read = element->name;
                }
                return read.has_value();
            },
            testkit::kStateLimit);
        return read;
    }
};

// Typed in the boxes, a session starts and the strip counts it down; a short press on the ring
// changes nothing, a long one ends the session.
TEST_F(StripEndToEndTest, ATypedDurationStartsASessionThatHoldingTheRingEnds) {
    launchReady();
    openBoxes();
    type(kStrip, {"1", "Tab", "3", "0", "Return"});

    const auto session = runningSession();
    ASSERT_TRUE(session) << m_run->log().toStdString();
    EXPECT_NEAR((session->endsAt - session->startedAt).count(), 5400, 0.5);
    // Read as the time left until the session's end: the session starts a few seconds after
    // Return on a loaded machine, so the reading is compared with the end, not with 1:30:00.
    const auto countdown = countdownUntil(session->endsAt);
    EXPECT_TRUE(countdown) << shown() << m_run->log().toStdString();
    QString last;
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, last)) << last.toStdString();
    EXPECT_TRUE(m_desktop.saveGrab("strip", "desktop-running"));

    const auto ring = waitFor(kButton, "End session");
    ASSERT_TRUE(ring) << shown();
    EXPECT_EQ(ring->description, "Press and hold");
    ASSERT_TRUE(m_desktop.display().press(ring->extents.center(), 300ms));
    // Nothing is to happen, so nothing can be waited for: the time given is twice the hold's.
    (void)testkit::pumpUntil([] { return false; }, 1200ms);
    EXPECT_TRUE(sessionFileExists());
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, last)) << last.toStdString();
    EXPECT_TRUE(m_desktop.reader().find(m_run->pid(), kButton, "End session")) << shown();

    holdToEnd(ring->extents.center());
}

// A screen reader's press acts at once: on the mark it opens the panel, on the panel's "Custom
// time" the boxes, on the ring it ends the session without a hold.
TEST_F(StripEndToEndTest, AScreenReadersPressOpensTheBoxesAndEndsTheSessionAtOnce) {
    launchReady();
    const auto mark = waitFor(kButton, kIdleMark);
    ASSERT_TRUE(mark) << shown();
    ASSERT_TRUE(m_desktop.reader().act(*mark, "Press"))
        << m_desktop.reader().actions(*mark).join(", ").toStdString();
    const auto custom = waitFor(kButton, kCustomTime);
    ASSERT_TRUE(custom) << shown();
    ASSERT_TRUE(m_desktop.reader().act(*custom, "Press"))
        << m_desktop.reader().actions(*custom).join(", ").toStdString();
    ASSERT_TRUE(waitFor(kArea, "Hours")) << shown();
    type(kStrip, {"1", "Return"});
    ASSERT_TRUE(runningSession()) << m_run->log().toStdString();

    const auto ring = waitFor(kButton, "End session");
    ASSERT_TRUE(ring) << shown();
    ASSERT_TRUE(m_desktop.reader().act(*ring, "Press"));
    QString last;
    EXPECT_TRUE(showHolds({"SleepDisabled 0"}, last)) << last.toStdString();
    EXPECT_TRUE(waitFor(kButton, kIdleMark)) << shown();
}

// The open panel and open boxes close with nothing started when the user presses Escape or turns
// to another application.
TEST_F(StripEndToEndTest, ThePanelAndOpenBoxesCloseWithNothingStartedOnEscapeOrAClickElsewhere) {
    testkit::OtherClient other(m_desktop.display());
    launchReady();
    struct Closer {
        const char* name;
        std::function<bool()> close;
    };
    const std::vector<Closer> closers = {
        {"Escape", [&] { return m_desktop.display().keys({"Escape"}); }},
        {"a click in another client", [&] { return other.clickAndFocus(); }},
    };
    struct Opened {
        const char* name;
        std::function<void()> open;
        QString role;
        QString element;
    };
    const std::vector<Opened> opened = {
        {"panel", [&] { openPanel(); }, kButton, kCustomTime},
        {"boxes",
         [&] {
             openBoxes();
             type(kStrip, {"5"});
         },
         kArea, "Minutes"},
    };
    for (const auto& o : opened) {
        for (const auto& c : closers) {
            SCOPED_TRACE(std::string(o.name) + " closed by " + c.name);
            outlastReopenGuard();
            o.open();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(c.close());
            EXPECT_TRUE(m_desktop.waitForNoElement(m_run->pid(), o.role, o.element)) << shown();
            EXPECT_TRUE(m_desktop.reader().find(m_run->pid(), kButton, kIdleMark)) << shown();
            EXPECT_FALSE(sessionFileExists());
            EXPECT_EQ(m_machine.sleepDisabled(), false);
        }
    }
}

} // namespace
} // namespace wyndlark
