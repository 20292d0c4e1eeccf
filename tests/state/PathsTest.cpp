/*
 * Tests Paths, which works out the application-support, logs, launch-agents and app-bundle
 * locations and creates the folders they need. The locations come from WYNDLARK_HOME or, when that
 * is unset or empty, from the user's home. The fixture points HOME at a temporary folder for each
 * test. environment() builds a separate QProcessEnvironment, so fromEnvironment can be tried
 * without touching the process's own WYNDLARK_HOME. Paths::standard() reads HOME and turns to the
 * password database when HOME is missing, empty or relative.
 */
#include "app/state/Paths.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using testkit::modeOf;

// Points HOME at a scratch folder for the test, since the standard locations hang off it.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override { qputenv("HOME", m_savedHome); }

    // PATH is always present, so the cases differ only in WYNDLARK_HOME; nullopt leaves that key
    // out instead of setting it empty.
    static QProcessEnvironment environment(std::optional<QString> wyndlarkHome) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        if (wyndlarkHome) {
            env.insert(QStringLiteral("WYNDLARK_HOME"), *wyndlarkHome);
        }
        return env;
    }

    QTemporaryDir m_home;
    QByteArray m_savedHome;
};

TEST_F(PathsTest, LocationsFollowWyndlarkHomeOrTheUsersHome) {
    const QString home = m_home.path();
    // The standard layout spreads over Library and Applications, while under WYNDLARK_HOME every
    // location sits in one folder.
    const Paths standard{
        .appSupport = home + "/Library/Application Support/Wyndlark",
        .logs = home + "/Library/Logs/Wyndlark",
        .launchAgents = home + "/Library/LaunchAgents",
        .appBundle = home + "/Applications/Wyndlark.app",
    };
    EXPECT_EQ(Paths::standard(), standard);

    const Paths underH{
        .appSupport = "/data/h",
        .logs = "/data/h/Logs",
        .launchAgents = "/data/h/LaunchAgents",
        .appBundle = "/data/h/Wyndlark.app",
    };
    // A relative WYNDLARK_HOME is resolved against the current folder at the time of the call.
    const QString cwd = QDir::currentPath();
    const Paths relative{
        .appSupport = cwd + "/rel/h",
        .logs = cwd + "/rel/h/Logs",
        .launchAgents = cwd + "/rel/h/LaunchAgents",
        .appBundle = cwd + "/rel/h/Wyndlark.app",
    };

    struct Case {
        const char* name;
        std::optional<QString> value;
        Paths expected;
    };
    // An empty value counts as unset, a trailing slash is dropped, and / gives single-slash paths
    // such as /Logs rather than //Logs.
    const Case cases[] = {
        {"unset", std::nullopt, standard},
        {"empty", QString(), standard},
        {"absolute", QStringLiteral("/data/h"), underH},
        {"trailing slash", QStringLiteral("/data/h/"), underH},
        {"relative", QStringLiteral("rel/h"), relative},
        {"the root folder", QStringLiteral("/"),
         Paths{"/", "/Logs", "/LaunchAgents", "/Wyndlark.app"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Paths::fromEnvironment(environment(c.value)), c.expected) << c.name;
    }
}

// Without a usable HOME the locations still hang off the user's home folder, never off "/" (as
// root that would create /Library) or off the current folder.
TEST_F(PathsTest, AMissingOrRelativeHomeFallsBackToThePasswordDatabase) {
    // The expected home comes from the password entry of the effective user.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString home = QFile::decodeName(user->pw_dir);
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        if (value == nullptr) {
            qunsetenv("HOME");
        } else {
            qputenv("HOME", value);
        }
        EXPECT_EQ(Paths::standard().appSupport, home + "/Library/Application Support/Wyndlark")
            << (value ? value : "unset");
    }
}

TEST_F(PathsTest, CreateDirectoriesMakesStateAndLogsOwnerOnly) {
    const QString h = m_home.filePath(QStringLiteral("h"));
    ASSERT_TRUE(QDir().mkpath(h));
    // h starts wider than owner-only, so the 0700 checked below shows that createDirectories
    // narrowed it.
    ASSERT_EQ(::chmod(QFile::encodeName(h).constData(), 0755), 0);
    const Paths paths = Paths::fromEnvironment(environment(h));

    ASSERT_TRUE(paths.createDirectories().has_value());
    EXPECT_EQ(modeOf(paths.appSupport), 0700u);
    EXPECT_EQ(modeOf(paths.logs), 0700u);
    // launchAgents is created but its mode is not checked, and the app bundle location is left
    // uncreated.
    EXPECT_TRUE(QFileInfo(paths.launchAgents).isDir());
    EXPECT_FALSE(QFileInfo::exists(paths.appBundle));
}

TEST_F(PathsTest, CreateDirectoriesStopsAtTheFirstFailure) {
    // The application-support location is taken by a file, so nothing can be created under it.
    const QString h = m_home.filePath(QStringLiteral("h"));
    QFile file(h);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Paths paths = Paths::fromEnvironment(environment(h + QStringLiteral("/state")));

    const auto created = paths.createDirectories();
    ASSERT_FALSE(created.has_value());
    // The error names h, the part of the path that exists as a file, with EEXIST.
    EXPECT_EQ(created.error(), OwnerOnlyError::createDirectory(h, EEXIST));
    EXPECT_EQ(created.error().description(), "could not create directory " + h + ": File exists");
}

} // namespace
} // namespace wyndlark
