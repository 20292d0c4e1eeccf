/*
 * Checks how AppBundle decides a bundle is an application, and how AppBuild turns an information
 * dictionary into a version label. Also checks what MainBundle reports for a test executable
 * outside any bundle, and how it reads the Info.plist beside an executable. Cases are tables run
 * in loops, with each row's name streamed into the failure message.
 */
#include "app/shell/bundle/AppBundle.h"
#include "app/shell/bundle/AppBuild.h"
#include "platform/MainBundle.h"
#include "support/Files.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

using Dictionary = platform::PropertyListValue::Dictionary;

// A path ending in lowercase ".app" and a dictionary whose package type is the text "APPL": the
// baseline the other rows vary one part of.
const QString kApp = QStringLiteral("/Applications/Wyndlark.app");
const Dictionary kAppInfo{{QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")}};

// hasApplicationPath needs both an identifier and a lowercase ".app" path, while isApplication
// also needs the dictionary's package type to be the text "APPL". So an uppercase extension, a
// non-text type of 1, or a missing dictionary each fail differently.
TEST(AppBundleTest, OnlyAnIdentifiedAppFolderOfPackageTypeApplIsAnApplication) {
    const std::optional<QString> id = QStringLiteral("app.wyndlark.Wyndlark");
    const struct {
        const char* what;
        AppBundle bundle;
        bool application;
        bool applicationPath;
    } cases[] = {
        {"complete", {id, kApp, kAppInfo}, true, true},
        {"no identifier", {std::nullopt, kApp, kAppInfo}, false, false},
        {"extension in capitals",
         {id, QStringLiteral("/Applications/Wyndlark.APP"), kAppInfo},
         false,
         false},
        {"a tool's folder", {id, QStringLiteral("/usr/local/bin"), kAppInfo}, false, false},
        {"no information dictionary", {id, kApp, std::nullopt}, false, true},
        {"no package type", {id, kApp, Dictionary{}}, false, true},
        {"another package type",
         {id, kApp, Dictionary{{QStringLiteral("CFBundlePackageType"), QStringLiteral("BNDL")}}},
         false,
         true},
        {"package type not text",
         {id, kApp, Dictionary{{QStringLiteral("CFBundlePackageType"), qint64(1)}}},
         false,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bundle.isApplication(), c.application) << c.what;
        EXPECT_EQ(c.bundle.hasApplicationPath(), c.applicationPath) << c.what;
    }
}

// The short version must be non-empty text; the build number is added in parentheses only when it
// is non-empty text. For example, "2.1" with "37" gives "2.1 (37)", and "2.1" with "" gives "2.1".
// A missing, empty or numeric short version gives the fallback label.
TEST(AppBundleTest, BuildLabelsTakeOnlyNonEmptyTextAndNeedAVersion) {
    const auto text = [](const char* value) { return platform::PropertyListValue(value); };
    const struct {
        std::optional<Dictionary> info;
        const char* label;
    } cases[] = {
        {Dictionary{{"CFBundleShortVersionString", text("2.1")}, {"CFBundleVersion", text("37")}},
         "2.1 (37)"},
        {Dictionary{{"CFBundleShortVersionString", text("2.1")}, {"CFBundleVersion", text("")}},
         "2.1"},
        {Dictionary{{"CFBundleShortVersionString", text("2.1")}}, "2.1"},
        {Dictionary{{"CFBundleVersion", text("37")}}, "no version: this build has no Info.plist"},
        {Dictionary{{"CFBundleShortVersionString", platform::PropertyListValue(2.1)},
                    {"CFBundleVersion", text("37")}},
         "no version: this build has no Info.plist"},
        {Dictionary{{"CFBundleShortVersionString", text("")}, {"CFBundleVersion", text("37")}},
         "no version: this build has no Info.plist"},
        {std::nullopt, "no version: this build has no Info.plist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppBuild::from(c.info).label(), c.label);
    }
}

// The test executable runs outside any bundle.
TEST(AppBundleTest, OutsideABundleThereIsNoIdentifierAndNoBuild) {
    EXPECT_EQ(platform::MainBundle::bundleIdentifier(), std::nullopt);
    EXPECT_FALSE(AppBundle::main().isApplication());
    EXPECT_EQ(AppBuild::current().label(), "no version: this build has no Info.plist");
}

// Builds Wyndlark.app/Contents/MacOS beside Contents/Info.plist in a temporary directory. The
// executable file itself is never created, so the lookup works from the path alone.
TEST(AppBundleTest, ReadsTheInformationDictionaryBesideTheExecutableAndNothingElse) {
    QTemporaryDir dir;
    const QString contents = dir.path() + QStringLiteral("/Wyndlark.app/Contents");
    ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/MacOS")));
    const QString executable = contents + QStringLiteral("/MacOS/Wyndlark");
    const QString plist = contents + QStringLiteral("/Info.plist");
    testkit::writeFile(plist, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\"><dict>"
                              "<key>CFBundleIdentifier</key><string>app.example</string>"
                              "<key>CFBundlePackageType</key><string>APPL</string>"
                              "</dict></plist>\n");
    const auto info = platform::MainBundle::infoDictionaryFor(executable);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->at(QStringLiteral("CFBundleIdentifier")),
              platform::PropertyListValue("app.example"));
    // A path with no Info.plist beside it yields no dictionary.
    EXPECT_EQ(platform::MainBundle::infoDictionaryFor(dir.path() + QStringLiteral("/tool")),
              std::nullopt);

    // What stands in the file's place decides nothing, and holds up nobody.
    const std::pair<const char*, std::function<void()>> replacements[] = {
        {"not a property list", [&] { testkit::writeFile(plist, "{\"CFBundleIdentifier\": 1}"); }},
        {"an array", [&] { testkit::writeFile(plist, "<plist version=\"1.0\"><array/></plist>"); }},
        {"a FIFO with no writer",
         [&] {
             ASSERT_TRUE(QFile::remove(plist));
             // A FIFO with no writer would block a reader that opened it normally, so the
             // expectation below also shows the lookup does not wait on one.
             ASSERT_EQ(::mkfifo(QFile::encodeName(plist).constData(), 0600), 0);
         }},
    };
    // Each replacement overwrites the same plist in turn, and each must yield no dictionary.
    for (const auto& [what, replace] : replacements) {
        replace();
        EXPECT_EQ(platform::MainBundle::infoDictionaryFor(executable), std::nullopt) << what;
    }
}

} // namespace
} // namespace wyndlark
