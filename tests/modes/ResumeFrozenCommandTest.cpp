/*
 * Tests ResumeFrozenCommand's mode: how it parses its lifetime argument and its line-based input,
 * and how run drives both. A scripted ProcessSignaling and two callbacks all append to one shared
 * event list, so each test can check the output and also the order in which the command armed its
 * lifetime, read its input and resumed each pid. Wrong use gives the usage output, and a first
 * argument other than the mode gives no output at all.
 */
#include "app/modes/ResumeFrozenCommand.h"

#include <gtest/gtest.h>
#include <map>

namespace wyndlark {
namespace {

// Answers each pid from a table and records what it was asked, in order.
class ScriptedSignaling final : public ProcessSignaling {
public:
    // Only resume is exercised; suspend and cancelStops answer empty reports.
    SuspendReport suspend(const std::vector<FrozenProcess>&, const ExpectedParents&) override {
        return {};
    }
    ResumeReport resume(const std::vector<FrozenProcess>& processes) override {
        ResumeReport report;
        for (const auto& process : processes) {
            // events must be set before any resume; the fixture's constructor points it at
            // m_events.
            events->push_back(QStringLiteral("resume ") + QString::number(process.pid));
            resumed.push_back(process);
            const auto found = lists.find(process.pid);
            // A pid missing from lists counts as resumed; one mapped to null is added to no list,
            // so the report leaves it out everywhere.
            const List list = found == lists.end() ? &ResumeReport::resumed : found->second;
            if (list) {
                (report.*list).push_back(process.pid);
            }
        }
        return report;
    }
    ResumeReport cancelStops(const std::vector<FrozenProcess>&) override { return {}; }

    std::vector<QString>* events = nullptr;
    // The list each pid lands in: resumed when not named, none at all for null.
    using List = std::vector<qint32> ResumeReport::*;
    std::map<qint32, List> lists;
    // Every process passed to resume, in order, whatever list it landed in.
    std::vector<FrozenProcess> resumed;
};

class ResumeFrozenCommandTest : public ::testing::Test {
protected:
    // Shares the fixture's list with the signaling, so resumes interleave with the reads and arms
    // that run records.
    ResumeFrozenCommandTest() { m_control.events = &m_events; }

    // The reader logs "read input" before returning input, and the arming callback logs "end after
    // N"; m_events then shows whether and in what order each happened.
    std::optional<ResumeFrozenCommand::Output> run(const QStringList& args,
                                                   const QByteArray& input) {
        return ResumeFrozenCommand::run(
            args,
            [this, input] {
                m_events.push_back(QStringLiteral("read input"));
                return input;
            },
            m_control,
            [this](std::uint32_t seconds) {
                m_events.push_back(QStringLiteral("end after ") + QString::number(seconds));
            });
    }

    // The reply to any wrong use: one line "usage" and exit status 64.
    static ResumeFrozenCommand::Output usage() { return {{QStringLiteral("usage")}, 64}; }

    std::vector<QString> m_events;
    ScriptedSignaling m_control;
};

// Only one to three ASCII digits with a value from 1 to 300 pass; leading zeros count as digits,
// so "005" gives 5 while "0005" is refused, as are signs, spaces, suffixes and a non-ASCII digit.
TEST_F(ResumeFrozenCommandTest, LifetimeIsOneToThreeDigitsFromOneTo300) {
    const std::vector<std::pair<const char*, std::optional<std::uint32_t>>> cases = {
        {"1", 1},     {"5", 5}, {"300", 300}, {"005", 5}, {"0", {}},  {"000", {}}, {"301", {}},
        {"0005", {}}, {"", {}}, {"+5", {}},   {" 5", {}}, {"5s", {}}, {"-1", {}},  {"٥", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ResumeFrozenCommand::lifetime(QString::fromUtf8(text)), expected) << text;
    }
}

// Each line must be pid, start seconds, micros and boot session, single-space separated and ended
// by a line feed; a leading plus is accepted and "-0" micros reads as 0, but one bad line refuses
// the whole input.
TEST_F(ResumeFrozenCommandTest, ParsesEveryLineOrNothing) {
    const ProcessIdentity identity{1700000000, 250000, QStringLiteral("boot-A")};
    EXPECT_EQ(ResumeFrozenCommand::parse(QStringLiteral("42 1700000000 250000 boot-A\n")),
              std::vector<FrozenProcess>({{42, identity}}));
    EXPECT_EQ(ResumeFrozenCommand::parse(QStringLiteral("+42 +1700000000 +250000 boot-A\n"
                                                        "7 0 -0 b\n")),
              std::vector<FrozenProcess>(
                  {{42, identity}, {7, ProcessIdentity{0, 0, QStringLiteral("b")}}}));

    const char* const invalid[] = {
        "42 1700000000 250000 boot-A",      // no final line feed
        "",                                 // empty input
        "\n",                               // an empty line
        "42 1700000000 250000 boot-A\n\n",  // an empty line after a good one
        "42 1 2 b\n43 1 2 b\n44 1 2 b c\n", // five fields on the last line
        " 42 1 2 b\n",                      // a leading space: an empty first field
        "42  1 2 b\n",                      // two spaces in a row
        "42 1 2 b \n",                      // a trailing space
        "42\t1 2 b\n",                      // a tab is not a separator
        "42 1 2 b\r\n",                     // a carriage return ends up in the boot
        "0 1 2 b\n",                        // pid 0
        "-3 1 2 b\n",                       // negative pid
        "2147483648 1 2 b\n",               // pid beyond 32 bits
        "4x 1 2 b\n",                       // not a number
        "42 -1 2 b\n",                      // start before 1970
        "42 9223372036854775808 2 b\n",     // start beyond 64 bits
        "42 1 1000000 b\n",                 // micros past a second
        "42 1 -1 b\n",                      // negative micros
        "42 1 2 b\u00a0c\n",                // a no-break space in the boot session
    };
    for (const char* text : invalid) {
        EXPECT_FALSE(ResumeFrozenCommand::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}

// Unless the first argument is the mode itself, run gives no value and neither reads nor arms
// anything.
TEST_F(ResumeFrozenCommandTest, OtherFirstArgumentsAreNotThisMode) {
    EXPECT_FALSE(run({}, {}).has_value());
    EXPECT_FALSE(run({QStringLiteral("--helper-restore"), QStringLiteral("5")}, {}).has_value());
    EXPECT_FALSE(run({QStringLiteral("5"), QStringLiteral("--resume-frozen")}, {}).has_value());
    EXPECT_TRUE(m_events.empty());
}

// Missing, out-of-range or extra arguments give usage before the lifetime is armed or the input is
// read, so m_events stays empty.
TEST_F(ResumeFrozenCommandTest, WrongUseGivesUsageWithoutReadingOrArming) {
    const QString mode = QStringLiteral("--resume-frozen");
    for (const QStringList& args : {QStringList{mode}, QStringList{mode, QStringLiteral("0")},
                                    QStringList{mode, QStringLiteral("301")},
                                    QStringList{mode, QStringLiteral("5"), QStringLiteral("x")}}) {
        EXPECT_EQ(run(args, "1 1 1 b\n"), usage()) << args.join(u' ').toStdString();
    }
    EXPECT_TRUE(m_events.empty());
}

// Each run arms before it reads, so even a refused input logs "end after 5" ahead of "read input";
// a bad last line, an invalid UTF-8 byte and a leading byte order mark each refuse all lines.
TEST_F(ResumeFrozenCommandTest, ArmsTheLifetimeBeforeReadingAndRejectsBadInputWhole) {
    const QStringList args{QStringLiteral("--resume-frozen"), QStringLiteral("5")};
    EXPECT_EQ(run(args, "11 1 1 b\n12 1 1 b\n13 1 1 b extra\n"), usage());
    EXPECT_EQ(run(args, QByteArray("11 1 1 b\xff\n")), usage());
    EXPECT_EQ(run(args, QByteArray("\xef\xbb\xbf"
                                   "11 1 1 b\n")),
              usage());
    EXPECT_EQ(m_events,
              std::vector<QString>({QStringLiteral("end after 5"), QStringLiteral("read input"),
                                    QStringLiteral("end after 5"), QStringLiteral("read input"),
                                    QStringLiteral("end after 5"), QStringLiteral("read input")}));
    EXPECT_TRUE(m_control.resumed.empty());
}

TEST_F(ResumeFrozenCommandTest, InputLongerThanTheLimitIsRefusedWholeEvenWhenEveryLineIsGood) {
    const QStringList args{QStringLiteral("--resume-frozen"), QStringLiteral("5")};
    QByteArray input;
    // Adds whole 9-byte lines until the size passes maxInput, so every line parses but the total
    // is too long.
    while (input.size() <= ResumeFrozenCommand::maxInput) {
        input += "11 1 1 b\n";
    }
    EXPECT_EQ(run(args, input), usage());
    EXPECT_TRUE(m_control.resumed.empty());
}

TEST_F(ResumeFrozenCommandTest, ResumesOneAtATimeAndPrintsAWordPerPid) {
    // Sends pids 2 to 5 to the other report lists and pid 6 to none, which is then printed as
    // unverifiable.
    m_control.lists = {{2, &ResumeReport::gone},
                       {3, &ResumeReport::failed},
                       {4, &ResumeReport::unobserved},
                       {5, &ResumeReport::unverifiable},
                       {6, nullptr}};
    const auto output = run({QStringLiteral("--resume-frozen"), QStringLiteral("30")},
                            "1 10 0 b\n2 10 0 b\n3 10 0 b\n4 10 0 b\n5 10 0 b\n6 10 0 b\n");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->lines, QStringList({"1 resumed", "2 gone", "3 failed", "4 unobserved",
                                          "5 unverifiable", "6 unverifiable"}));
    // Status 1 because some pid ended neither resumed nor gone.
    EXPECT_EQ(output->status, 1);
    EXPECT_EQ(m_events.front(), QStringLiteral("end after 30"));
    // Eight events: the arm, the read and one resume per pid.
    EXPECT_EQ(m_events.size(), 8u);
    EXPECT_EQ(m_control.resumed.at(0),
              (FrozenProcess{1, ProcessIdentity{10, 0, QStringLiteral("b")}}));
}

TEST_F(ResumeFrozenCommandTest, ResumedAndGoneAloneSucceed) {
    // Only resumed and gone pids here, so the status is 0.
    m_control.lists = {{8, &ResumeReport::gone}};
    const auto output =
        run({QStringLiteral("--resume-frozen"), QStringLiteral("5")}, "7 10 0 b\n8 10 0 b\n");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, (ResumeFrozenCommand::Output{{"7 resumed", "8 gone"}, 0}));
}

} // namespace
} // namespace wyndlark
