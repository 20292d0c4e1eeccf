/*
 * Checks, with table-driven cases, the pure pieces the update coordinator relies on. These are:
 * reading a build number out of JSON, parsing the app-policy reply, the endpoint and stable
 * download URLs, and the below-minimum test. The tests also cover the verdict and screen chosen
 * from four facts, the decision on a held start, the JSON form of a start intent, and whether the
 * updater is configured from an Info dictionary and a bundle path. Each row pairs an input with
 * its expected result, and the loop prints the input on failure.
 */
#include "app/shell/updates/UpdateRules.h"
#include "app/shell/updates/AppPolicy.h"
#include "app/shell/updates/BuildNumber.h"
#include "app/shell/updates/UpdaterSetup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Verdict = UpdateRules::StartVerdict;
using Screen = UpdateRules::Screen;

// The value of "build" in a reply, as the parser sees it.
QJsonValue jsonValue(const char* json) {
    // Wraps the fragment as the value of key v so any JSON type, scalars included, can be parsed.
    // An unparsable fragment gives an Undefined value.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value("v");
}

// Numbers must be whole and at least 1: 42.0 reads as 42, while 1e20 is out of range. Strings may
// carry surrounding spaces or tabs and leading zeros ("007" gives 7). They must hold ASCII digits
// only, with no sign, inner space, trailing newline or decimal point, and must fit in qint64. The
// maximum fits; one more does not.
TEST(BuildNumberTest, ReadsWholeNumbersOfOneOrMoreOnly) {
    const struct {
        const char* json;
        std::optional<qint64> expected;
    } cases[] = {
        {"42", 42},
        {"42.0", 42},
        {"1", 1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"42.5", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"true", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
        {"1e20", std::nullopt},
        {"[42]", std::nullopt},
        {"{\"b\":42}", std::nullopt},
        {"\"42\"", 42},
        {"\" \\t42\\t \"", 42},
        {"\"\"", std::nullopt},
        {"\"  \"", std::nullopt},
        {"\"4 2\"", std::nullopt},
        {"\"+42\"", std::nullopt},
        {"\"-42\"", std::nullopt},
        {"\"42a\"", std::nullopt},
        {"\"42\\n\"", std::nullopt},
        {"\"42.0\"", std::nullopt},
        {"\"0\"", std::nullopt},
        {"\"000\"", std::nullopt},
        {"\"007\"", 7},
        // Arabic-Indic and full-width digits.
        {"\"\\u0664\\u0662\"", std::nullopt},
        {"\"\\uff14\\uff12\"", std::nullopt},
        {"\"9223372036854775807\"", std::numeric_limits<qint64>::max()},
        {"\"9223372036854775808\"", std::nullopt},
        {"\"99999999999999999999999\"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildNumber::parse(jsonValue(c.json)), c.expected) << c.json;
    }
    // An Undefined value, as for a missing key, reads as no build.
    EXPECT_EQ(BuildNumber::parse(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

// Builds a reply for this app. members must begin with a comma.
QByteArray reply(const char* members) {
    return QByteArray("{\"app\":\"wyndlark\"") + members + "}";
}

// Only an object whose app is exactly "wyndlark" (case-sensitive) parses; anything else is no
// policy. store_url counts only as an absolute https URL with a host, otherwise the stable
// download is used. A mac build counts unless obligatoria is literally false, and a non-boolean
// obligatoria is ignored. version must be a non-empty string.
TEST(AppPolicyTest, ParsesOnlyRepliesForThisApplication) {
    const AppPolicy bare{std::nullopt, std::nullopt, AppPolicy::stableDownload()};
    const struct {
        QByteArray body;
        std::optional<AppPolicy> expected;
    } cases[] = {
        {"{\"app\":\"wyndlark\"}", bare},
        {"{\"app\":\"Wyndlark\"}", std::nullopt},
        {"{\"mac\":{\"build\":5}}", std::nullopt},
        {"{\"app\":7}", std::nullopt},
        {"[{\"app\":\"wyndlark\"}]", std::nullopt},
        {"{\"app\":\"wyndlark\"", std::nullopt},
        {"", std::nullopt},
        {reply(",\"mac\":\"none\""), bare},
        {reply(",\"store_url\":\"http://example.com/get\""), bare},
        {reply(",\"store_url\":\"https:///get\""), bare},
        {reply(",\"store_url\":\"https:relative\""), bare},
        {reply(",\"store_url\":42"), bare},
        {reply(",\"store_url\":\"https://example.com/get\""),
         AppPolicy{std::nullopt, std::nullopt, QUrl("https://example.com/get")}},
        {reply(",\"mac\":{\"obligatoria\":false,\"build\":500}"), bare},
        {reply(",\"mac\":{\"obligatoria\":true,\"build\":500}"),
         AppPolicy{500, std::nullopt, AppPolicy::stableDownload()}},
        {reply(",\"mac\":{\"build\":500}"),
         AppPolicy{500, std::nullopt, AppPolicy::stableDownload()}},
        {reply(",\"mac\":{\"obligatoria\":\"no\",\"build\":\"500\"}"),
         AppPolicy{500, std::nullopt, AppPolicy::stableDownload()}},
        {reply(",\"mac\":{\"obligatoria\":true}"), bare},
        {reply(",\"mac\":{\"build\":true}"), bare},
        {reply(",\"mac\":{\"version\":\"2.1\"}"),
         AppPolicy{std::nullopt, "2.1", AppPolicy::stableDownload()}},
        {reply(",\"mac\":{\"version\":\"\"}"), bare},
        {reply(",\"mac\":{\"version\":2.1}"), bare},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppPolicy::parse(c.body), c.expected) << c.body.toStdString();
    }
}

// The policy endpoint and the stable download share a host. The default host ends in .invalid, a
// reserved name that never resolves, so an unconfigured build reaches no real server.
TEST(AppPolicyTest, AsksTheBackEndAsTheMobileApplication) {
    EXPECT_EQ(AppPolicy::endpoint().path(), "/functions/v1/app-policy");
    EXPECT_EQ(AppPolicy::endpoint().query(), "app=wyndlark&platform=ios&mac=1");
    EXPECT_EQ(AppPolicy::stableDownload().path(),
              "/storage/v1/object/public/downloads/wyndlark/Wyndlark.dmg");
    EXPECT_EQ(AppPolicy::endpoint().host(), AppPolicy::stableDownload().host());
    EXPECT_TRUE(AppPolicy::endpoint().host().endsWith(".invalid"))
        << "the default back end never resolves";
}

// Only a required build together with an installed version that reads as a build number can be
// below. "1.2.3" or a missing version is never below, and equal to the required build is not
// below.
TEST(UpdateRulesTest, BelowTheMinimumOnlyWithARequiredBuildAndAReadableInstalledOne) {
    const AppPolicy requires500{500, std::nullopt, AppPolicy::stableDownload()};
    const AppPolicy noMinimum{std::nullopt, std::nullopt, AppPolicy::stableDownload()};
    const struct {
        std::optional<AppPolicy> policy;
        std::optional<QString> installed;
        bool below;
    } cases[] = {
        {requires500, "499", true},         {requires500, "500", false},
        {requires500, "501", false},        {requires500, "1.2.3", false},
        {requires500, std::nullopt, false}, {noMinimum, "1", false},
        {std::nullopt, "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateRules::belowMinimum(c.policy, c.installed), c.below)
            << c.installed.value_or("none").toStdString();
    }
}

// In every row, installing shows updating. Otherwise a waiting update gives waitForUpdate. Below
// the minimum, the verdict waits only while the updater is available and the last check has not
// failed, and blocks otherwise. The outdated screen of a blocked verdict becomes normal during a
// session.
TEST(UpdateRulesTest, VerdictAndScreenFollowTheFacts) {
    // waiting, below, available, failed | verdict | screen without, with a session
    const struct {
        UpdateRules::Facts facts;
        Verdict verdict;
        Screen idle;
        Screen inSession;
    } cases[] = {
        {{false, false, true, false}, Verdict::allowed, Screen::normal, Screen::normal},
        {{false, false, false, true}, Verdict::allowed, Screen::normal, Screen::normal},
        {{true, false, true, false},
         Verdict::waitForUpdate,
         Screen::updating,
         Screen::afterSession},
        {{true, true, false, true}, Verdict::waitForUpdate, Screen::updating, Screen::afterSession},
        {{false, true, true, false},
         Verdict::waitForUpdate,
         Screen::updating,
         Screen::afterSession},
        {{false, true, true, true}, Verdict::blocked, Screen::outdated, Screen::normal},
        {{false, true, false, false}, Verdict::blocked, Screen::outdated, Screen::normal},
    };
    for (const auto& c : cases) {
        const auto& f = c.facts;
        // Labels each row with its four facts so a failing row can be found.
        SCOPED_TRACE(testing::Message() << f.updateWaiting << f.belowMinimum << f.updaterAvailable
                                        << f.lastCheckFailed);
        EXPECT_EQ(UpdateRules::verdict(f), c.verdict);
        EXPECT_EQ(UpdateRules::screen(f, false, false), c.idle);
        EXPECT_EQ(UpdateRules::screen(f, false, true), c.inSession);
        EXPECT_EQ(UpdateRules::screen(f, true, true), Screen::updating) << "installing wins";
    }
}

// A start resumes only when no session runs, the verdict is allowed, the duration is positive and
// the age lies from -60 s to 600 s inclusive; 600.5 s already drops. Under waitForUpdate the same
// bounds keep the start instead of resuming it, and blocked drops it.
TEST(UpdateRulesTest, AHeldStartResumesWithinItsBoundsAndStaysOnlyForAWaitingUpdate) {
    using HeldStart = UpdateRules::HeldStart;
    // A fixed wall time so ages are exact: intent(1800, 600) was requested 600 s before now.
    const runtime::WallTime now = runtime::wallTime(1800000000.0);
    const auto intent = [&](double duration, double age) {
        return StartIntent{runtime::Seconds(duration), now - runtime::Seconds(age)};
    };
    const struct {
        StartIntent intent;
        bool sessionActive;
        Verdict verdict;
        HeldStart decision;
    } cases[] = {
        {intent(1800, 0), false, Verdict::allowed, HeldStart::resume},
        {intent(1800, 600), false, Verdict::allowed, HeldStart::resume},
        {intent(1800, 600.5), false, Verdict::allowed, HeldStart::drop},
        {intent(1800, 601), false, Verdict::allowed, HeldStart::drop},
        {intent(1800, -60), false, Verdict::allowed, HeldStart::resume},
        {intent(1800, -61), false, Verdict::allowed, HeldStart::drop},
        {intent(0, 0), false, Verdict::allowed, HeldStart::drop},
        {intent(-5, 0), false, Verdict::allowed, HeldStart::drop},
        {intent(1800, 0), true, Verdict::allowed, HeldStart::drop},
        {intent(1800, 0), false, Verdict::waitForUpdate, HeldStart::keep},
        {intent(1800, 600), false, Verdict::waitForUpdate, HeldStart::keep},
        {intent(1800, 601), false, Verdict::waitForUpdate, HeldStart::drop},
        {intent(1800, -61), false, Verdict::waitForUpdate, HeldStart::drop},
        {intent(0, 0), false, Verdict::waitForUpdate, HeldStart::drop},
        {intent(1800, 0), true, Verdict::waitForUpdate, HeldStart::drop},
        {intent(1800, 0), false, Verdict::blocked, HeldStart::drop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateRules::heldStart(c.intent, c.sessionActive, c.verdict, now), c.decision)
            << (now - c.intent.requestedAt).count() << " s old, " << c.intent.duration.count()
            << " s, session " << c.sessionActive << ", verdict " << static_cast<int>(c.verdict);
    }
}

// toJson writes requestedAt as seconds counted from an offset of 978307200 s past the wallTime
// origin. A time of 978307200 + 1000.25 therefore serialises as 1000.25, and fromJson reverses
// this exactly.
TEST(StartIntentTest, CountsItsDateFromTheReferenceDateOf2001) {
    const StartIntent intent{runtime::Seconds(1800.5), runtime::wallTime(978307200.0 + 1000.25)};
    const QJsonObject json = QJsonDocument::fromJson(intent.toJson()).object();
    EXPECT_EQ(json, (QJsonObject{{"duration", 1800.5}, {"requestedAt", 1000.25}}));
    EXPECT_EQ(StartIntent::fromJson(intent.toJson()), intent);
    // Unknown keys are ignored. Both keys must be present and numeric, and the top level must be
    // an object that parses.
    EXPECT_EQ(StartIntent::fromJson(R"({"duration":60,"requestedAt":0,"extra":true})"),
              (StartIntent{runtime::Seconds(60), runtime::wallTime(978307200.0)}));
    for (const char* broken : {R"({"duration":60})", R"({"requestedAt":0})",
                               R"({"duration":"60","requestedAt":0})", "[60,0]", "{"}) {
        EXPECT_EQ(StartIntent::fromJson(broken), std::nullopt) << broken;
    }
}

// Configured needs a bundle path ending in .app (case-sensitive, trailing slash allowed), an https
// feed URL that parses, and a non-empty string public key. A missing, empty, non-string or
// non-https value fails.
TEST(UpdaterSetupTest, RunsOnlyFromAnAppBundleWithAnHttpsFeedAndAKey) {
    using Dictionary = platform::PropertyListValue::Dictionary;
    const Dictionary configured{{"WLUpdateFeedURL", "https://updates.example/feed"},
                                {"WLUpdatePublicKey", "k3y"}};
    // Returns the configured dictionary with key replaced, or removed when value is nullopt.
    const auto with = [&](const QString& key, std::optional<platform::PropertyListValue> value) {
        Dictionary info = configured;
        if (value) {
            info.insert_or_assign(key, *value);
        } else {
            info.erase(key);
        }
        return info;
    };
    const struct {
        Dictionary info;
        QString bundle;
        bool configured;
    } cases[] = {
        {configured, "/Applications/Wyndlark.app", true},
        {configured, "/Applications/Wyndlark.app/", true},
        {configured, "/Applications/Wyndlark.bundle", false},
        {configured, "/Applications/Wyndlark.App", false},
        {configured, "/usr/local/bin", false},
        {with("WLUpdateFeedURL", "http://updates.example/feed"), "/A/W.app", false},
        {with("WLUpdateFeedURL", "updates.example/feed"), "/A/W.app", false},
        {with("WLUpdateFeedURL", "https://exa mple/%zz"), "/A/W.app", false},
        {with("WLUpdateFeedURL", 7), "/A/W.app", false},
        {with("WLUpdateFeedURL", std::nullopt), "/A/W.app", false},
        {with("WLUpdateFeedURL", ""), "/A/W.app", false},
        {with("WLUpdatePublicKey", ""), "/A/W.app", false},
        {with("WLUpdatePublicKey", true), "/A/W.app", false},
        {with("WLUpdatePublicKey", std::nullopt), "/A/W.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdaterSetup::isConfigured(c.info, c.bundle), c.configured)
            << c.bundle.toStdString();
    }
}

} // namespace
} // namespace wyndlark
