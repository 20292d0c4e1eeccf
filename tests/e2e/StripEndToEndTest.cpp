#include "DesktopMachineTest.h"

#include <QRegularExpression>
#include <cmath>
#include <sys/prctl.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::AccessibleElement;

const QString kIdleMark = QStringLiteral("Wyndlark, idle");
const QString kStrip = QStringLiteral("Wyndlark status item");

class StripEndToEndTest : public testkit::DesktopMachineTest {
protected:
    // Launches on the fresh machine, whose first launch shows the setup window with the keyboard
    // focus; boxes opened before that would lose the focus to it.
    void launchToSetup() {
        launch();
        ASSERT_TRUE(waitForFocus("Wyndlark setup")) << shown();
    }
    // Clicks the idle mark and waits for the boxes.
    void openBoxes() {
        click(kButton, kIdleMark);
        ASSERT_TRUE(waitFor(kArea, "Minutes")) << shown();
    }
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
            30s);
        return read;
    }
    // The running session as session.json holds it, once it holds one.
    [[nodiscard]] std::optional<Session> runningSession() const {
        std::optional<Session> running;
        (void)testkit::pumpUntil(
            [&] {
                const auto session = Store(m_paths).loadSession();
                if (session && *session) {
                    running = **session;
                }
                return running.has_value();
            },
            30s);
        return running;
    }
};

// Typed in the boxes, a session starts and the strip counts it down; a short press on the ring
// changes nothing, a long one ends the session.
TEST_F(StripEndToEndTest, ATypedDurationStartsASessionThatHoldingTheRingEnds) {
    launchToSetup();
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

    ASSERT_TRUE(m_desktop.display().press(ring->extents.center(), 800ms));
    EXPECT_TRUE(showHolds({"SleepDisabled 0"}, last)) << last.toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return !sessionFileExists(); }, 30s));
    EXPECT_TRUE(waitFor(kButton, kIdleMark)) << shown();
}

// A screen reader's press acts at once: on the mark it opens the boxes, on the ring it ends the
// session without a hold.
TEST_F(StripEndToEndTest, AScreenReadersPressOpensTheBoxesAndEndsTheSessionAtOnce) {
    launchToSetup();
    const auto mark = waitFor(kButton, kIdleMark);
    ASSERT_TRUE(mark) << shown();
    ASSERT_TRUE(m_desktop.reader().act(*mark, "Press"))
        << m_desktop.reader().actions(*mark).join(", ").toStdString();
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

// Another X client, whose window a click gives the focus as a window manager would: the bare X
// server has none to do it.
class OtherClient {
public:
    explicit OtherClient(const testkit::VirtualDisplay& display)
        : m_display(display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name());
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start("xmessage", {"-geometry", "400x200+200+600", "-name", "other-client",
                                     "another application"});
    }
    ~OtherClient() {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    // Clicks its window and gives it the focus.
    bool clickAndFocus() const {
        return m_display.click(QPoint(400, 700)) &&
               m_display.xdotool({"search", "--sync", "--onlyvisible", "--classname",
                                  "other-client", "windowfocus", "--sync", "%1"});
    }

private:
    const testkit::VirtualDisplay& m_display;
    QProcess m_process;
};

// Open boxes close with nothing started when the user presses Escape or turns to another
// application.
TEST_F(StripEndToEndTest, OpenBoxesCloseWithNothingStartedOnEscapeOrAClickElsewhere) {
    OtherClient other(m_desktop.display());
    launchToSetup();
    struct Case {
        const char* name;
        std::function<bool()> close;
    };
    const std::vector<Case> cases = {
        {"Escape", [&] { return m_desktop.display().keys({"Escape"}); }},
        {"a click in another client", [&] { return other.clickAndFocus(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openBoxes();
        type(kStrip, {"5"});
        ASSERT_TRUE(c.close());
        EXPECT_TRUE(m_desktop.waitForNoElement(m_run->pid(), kArea, "Minutes")) << shown();
        EXPECT_TRUE(m_desktop.reader().find(m_run->pid(), kButton, kIdleMark)) << shown();
        EXPECT_FALSE(sessionFileExists());
        EXPECT_EQ(m_machine.sleepDisabled(), false);
    }
}

} // namespace
} // namespace wyndlark
