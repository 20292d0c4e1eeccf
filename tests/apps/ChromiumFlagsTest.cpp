/*
 * Tests ChromiumFlags' pure helpers with literal inputs and exact expected outputs. The tests
 * cover which bundle ids are scanned as Chromium browsers, shell-style word splitting of a
 * process's argument text, detection of the two anti-backgrounding switches, and which profile
 * arguments survive a relaunch.
 */
#include "app/apps/ChromiumFlags.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

const QString kOccluded = "--disable-backgrounding-occluded-windows";
const QString kRenderer = "--disable-renderer-backgrounding";

TEST(ChromiumFlagsTest, AgentListEntriesNamingChromeOrChromiumAreScannedToo) {
    Config config;
    // Matching "chrome" or "chromium" ignores case. Matching entries follow the four built-in ids
    // in first-seen order, each appearing once, and non-matching entries are dropped.
    config.agentList = {"com.google.Chrome.canary", "org.chromium.Chromium", "com.example.CHROMIUM",
                        "com.openai.codex", "com.google.Chrome.canary"};
    EXPECT_EQ(
        ChromiumFlags::chromiumBundleIds(config),
        QStringList({"com.google.Chrome", "org.chromium.Chromium", "company.thebrowser.Browser",
                     "ai.perplexity.comet", "com.google.Chrome.canary", "com.example.CHROMIUM"}));
}

TEST(ChromiumFlagsTest, TokenizesAsAShellSplitsWords) {
    struct Case {
        QString text;
        QStringList words;
    };
    // Single quotes take everything literally, so 'it\'s' gives it\s. A lone trailing backslash
    // vanishes, an unclosed quote runs to the end, a carriage return is not a separator, and ''
    // yields one empty word.
    const Case cases[] = {
        {"'a b' c", {"a b", "c"}},
        {R"("say \"hi\"")", {R"(say "hi")"}},
        {R"(one\ word)", {"one word"}},
        {"''", {""}},
        {"a '' b", {"a", "", "b"}},
        {" \t\n ", {}},
        {"", {}},
        {"a\rb c", {"a\rb", "c"}},
        {"a\tb\nc  d", {"a", "b", "c", "d"}},
        {R"('it\'s')", {R"(it\s)"}},
        {R"(x\)", {"x"}},
        {R"(\)", {}},
        {R"('open "quote" here)", {R"(open "quote" here)"}},
        {R"("a'b" 'c"d')", {"a'b", R"(c"d)"}},
        {R"(--user-data-dir="/Users/me/Library/Application Support/Google/Chrome")",
         {"--user-data-dir=/Users/me/Library/Application Support/Google/Chrome"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChromiumFlags::tokenize(c.text), c.words) << c.text.toStdString();
    }
}

TEST(ChromiumFlagsTest, BothSwitchesMustBePresentInAnyForm) {
    // Each word is cut at '=' into pieces, and a switch counts when some piece equals it exactly.
    // So "=1" suffixes and quoting still match, while a longer word such as the one ending in x
    // does not.
    EXPECT_TRUE(ChromiumFlags::hasBothFlags("/Chrome " + kOccluded + " " + kRenderer));
    EXPECT_TRUE(ChromiumFlags::hasBothFlags("/Chrome " + kOccluded + "=1 '" + kRenderer + "'"));
    EXPECT_TRUE(ChromiumFlags::hasBothFlags("/Chrome ==" + kOccluded + " " + kRenderer))
        << "empty pieces are skipped";
    EXPECT_FALSE(ChromiumFlags::hasBothFlags("/Chrome " + kOccluded));
    EXPECT_FALSE(ChromiumFlags::hasBothFlags(""));
    // These words consist only of '=' and empty quotes, so every piece is empty and nothing can
    // match.
    EXPECT_FALSE(ChromiumFlags::hasBothFlags("= '' == ''=''")) << "words without pieces";
    EXPECT_FALSE(ChromiumFlags::hasBothFlags("/Chrome " + kOccluded + "x " + kRenderer));
}

TEST(ChromiumFlagsTest, PreservesOnlyTheProfileArgumentsAfterTheExecutable) {
    // Only --profile-directory= and --user-data-dir= words after the first are kept. The first
    // word counts as the executable even when it looks like a flag, and a bare --user-data-dir
    // with no value is dropped.
    EXPECT_EQ(ChromiumFlags::preservedArgs("--user-data-dir=/first --profile-directory=Default "
                                           "--flag '--user-data-dir=/a b' --user-data-dir"),
              QStringList({"--profile-directory=Default", "--user-data-dir=/a b"}));
    EXPECT_EQ(ChromiumFlags::preservedArgs(""), QStringList());
}

} // namespace
} // namespace wyndlark
