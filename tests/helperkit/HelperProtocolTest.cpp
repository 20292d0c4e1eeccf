/*
 * Checks the pure parts of the helper protocol with no daemon or event loop: deadline validation,
 * the pmset arguments of each operation, replies, the requirement strings, and the one-line JSON
 * wire format. The wire tests round-trip each of the five requests, then feed decodeRequest
 * malformed lines it must refuse. These include a name that appears twice, however it is spelled.
 */
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperOperation.h"
#include "helperkit/HelperReply.h"
#include "helperkit/HelperWire.h"
#include "helperkit/LeaseDeadline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wyndlark;

namespace {
// A fixed now keeps the deadline cases independent of the clock.
constexpr double kNow = 1800000000.0;
}

TEST(LeaseDeadline, AcceptsOnlyFiniteDeadlinesAfterNowAndWithin31Days) {
    using Kind = DeadlineRejection::Kind;
    const auto now = runtime::wallTime(kNow);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 2678400 s is 31 days: now plus exactly that is accepted, while 1 ms more is tooFar. Now
    // itself is alreadyPassed, but 1 µs after it is accepted.
    const std::vector<std::pair<double, std::optional<Kind>>> cases = {
        {kNow, Kind::alreadyPassed},    {kNow + 1e-6, std::nullopt},
        {kNow + 2678400, std::nullopt}, {kNow + 2678400.001, Kind::tooFar},
        {inf, Kind::notFinite},         {-inf, Kind::notFinite},
        {nan, Kind::notFinite},
    };
    for (const auto& [seconds, rejection] : cases) {
        const auto result = LeaseDeadline::validated(runtime::wallTime(seconds), now);
        if (rejection) {
            ASSERT_FALSE(result) << seconds;
            EXPECT_EQ(result.error().kind, *rejection) << seconds;
        } else {
            ASSERT_TRUE(result) << seconds;
            // An accepted deadline keeps its exact seconds value, with nothing rounded.
            EXPECT_EQ(runtime::secondsSince1970(*result), seconds);
        }
    }
    // description gives the kind's name as plain text.
    EXPECT_EQ(DeadlineRejection{Kind::tooFar}.description(), "tooFar");
}

TEST(HelperOperation, ArgumentsAndTextForm) {
    // lowPowerMode uses -b, sleepDisabled uses -a, and the flag is written as 1 or 0.
    EXPECT_EQ(HelperOperation::lowPowerMode(true).arguments(),
              (QStringList{"-b", "lowpowermode", "1"}));
    EXPECT_EQ(HelperOperation::sleepDisabled(false).arguments(),
              (QStringList{"-a", "disablesleep", "0"}));
    EXPECT_EQ(HelperOperation::sleepDisabled(true).description(), "sleepDisabled(true)");
    EXPECT_EQ(HelperOperation::lowPowerMode(false).description(), "lowPowerMode(false)");
}

TEST(HelperReply, OkIsStatusZeroWithAnEmptyMessage) {
    // succeeded looks only at the status, so a message does not make a reply fail, but it does
    // make it unequal to ok.
    EXPECT_EQ(HelperReply::ok(), (HelperReply{0, ""}));
    const HelperReply chatty{0, "done"};
    EXPECT_NE(chatty, HelperReply::ok());
    EXPECT_TRUE(chatty.succeeded());
    EXPECT_FALSE((HelperReply{1, ""}).succeeded());
}

TEST(HelperConstants, RequirementsDifferOnlyInTheIdentifier) {
    // The service, the plist and the helper's identifier all derive from appIdentifier. Both
    // requirements share the same signer clauses, so only the identifier tells the app from the
    // helper.
    EXPECT_EQ(HelperConstants::machService(), HelperConstants::appIdentifier() + ".helper");
    EXPECT_EQ(HelperConstants::plistName(), HelperConstants::appIdentifier() + ".helper.plist");
    const QString developerID =
        "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] and certificate "
        "leaf[field.1.2.840.113635.100.6.1.13] and certificate leaf[subject.OU] = \"" +
        HelperConstants::teamIdentifier() + "\"";
    EXPECT_EQ(HelperConstants::clientRequirement(),
              "identifier \"" + HelperConstants::appIdentifier() + "\" and " + developerID);
    EXPECT_EQ(HelperConstants::helperRequirement(),
              "identifier \"" + HelperConstants::machService() + "\" and " + developerID);
}

TEST(HelperWire, RequestsAndRepliesRoundTrip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fractional deadline and negative infinity are included; both must survive encoding
    // unchanged.
    const std::vector<HelperWire::Request> requests = {
        {HelperWire::pingSelector(), false, 0},
        {HelperWire::setSleepDisabledSelector(), true, 1800000000.25},
        {HelperWire::setLowPowerModeSelector(), false, 0},
        {HelperWire::renewLeaseSelector(), false, -std::numeric_limits<double>::infinity()},
        {HelperWire::revertHeldSelector(), false, 0},
    };
    for (const auto& request : requests) {
        const QByteArray line = HelperWire::encode(request);
        // Each encoded request is exactly one line ending in a newline, since the peer reads until
        // the line end.
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(HelperWire::decodeRequest(line.trimmed()), request) << line.constData();
    }
    // NaN never compares equal, so it is checked on its own: decoding keeps it rather than
    // refusing it.
    const auto renewNan = HelperWire::decodeRequest(
        HelperWire::encode({HelperWire::renewLeaseSelector(), false, nan}));
    ASSERT_TRUE(renewNan);
    EXPECT_TRUE(std::isnan(renewNan->deadline)) << "not-a-number still reaches the service";

    // Keys come out sorted, and a whole-valued deadline is written without a fraction.
    EXPECT_EQ(HelperWire::encode({HelperWire::setSleepDisabledSelector(), true, 1.8e9}),
              "{\"deadline\":1800000000,\"enable\":true,\"selector\":\"setSleepDisabled:deadline:"
              "reply:\"}\n");
    // A negative status and its message survive the reply round trip.
    EXPECT_EQ(HelperWire::decodeReply(HelperWire::encodeReply({-2, "deadline refused: tooFar"})),
              (HelperReply{-2, "deadline refused: tooFar"}));
    EXPECT_EQ(HelperWire::decodeVersion(HelperWire::encodeVersion(2)), 2);
}

TEST(HelperWire, RefusesAnythingButTheFiveCallsWithTheirArguments) {
    // Each must be refused: empty or non-object lines, an unknown selector, a missing or wrongly
    // typed enable or deadline, a line padded to 5000 bytes, and any repeated name, even one
    // spelled with an escape or nested inside an array.
    const std::vector<QByteArray> lines = {
        "",
        "[]",
        "not json",
        R"({"selector":"unknown:"})",
        R"({"selector":"setSleepDisabled:deadline:reply:","deadline":5})",
        R"({"selector":"setSleepDisabled:deadline:reply:","enable":1,"deadline":5})",
        R"({"selector":"setLowPowerMode:deadline:reply:","enable":true})",
        R"({"selector":"renewLeaseWithDeadline:reply:","deadline":"soon"})",
        QByteArray(R"({"selector":"pingWithReply:","pad":")") + QByteArray(5000, 'x') + "\"}",
        // A name given twice, however it is written and wherever it is.
        R"({"selector":"pingWithReply:","selector":"revertHeldWithReply:"})",
        R"({"selector":"pingWithReply:","sel\u0065ctor":"revertHeldWithReply:"})",
        R"({"selector":"renewLeaseWithDeadline:reply:","deadline":5,"deadline":6})",
        R"({"selector":"pingWithReply:","extra":[{"a":1,"a":{"b":2}}]})",
    };
    for (const auto& line : lines) {
        EXPECT_FALSE(HelperWire::decodeRequest(line)) << line.left(80).constData();
    }
    // Names and colons inside texts are no members.
    EXPECT_TRUE(HelperWire::decodeRequest(
        R"({"selector":"pingWithReply:","note":"a \":\" b","list":[{"a":1},{"a":2}]})"));
    // A reply's status must be an integer, and its message must be present.
    EXPECT_FALSE(HelperWire::decodeReply(R"({"status":1.5,"message":""})"));
    EXPECT_FALSE(HelperWire::decodeReply(R"({"status":0})"));
}
