#include "helperkit/ProcessCodeCheck.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace wyndlark;

namespace {

const QString kTeam = "WYNDLARK01";
const QString kIdentifier = "app.wyndlark.Sample";

// Signed bundles around `sleep`, run as the processes to check.
class ProcessCodeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testkit::makeBundle(bundle, "/bin/sleep", kIdentifier, "Sample"), "");
        ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity(kTeam)), "");
        const auto designated = CodeRequirement::designated(bundle);
        ASSERT_TRUE(designated);
        check = std::make_shared<ProcessCodeCheck>(*designated);
    }

    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    pid_t start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->start(executable, {"60"});
        EXPECT_TRUE(process->waitForStarted(5000));
        const auto pid = static_cast<pid_t>(process->processId());
        // The start is reported once the exec has closed the child's descriptors, which comes
        // before the kernel lays out the new image's environment; until then the process reads
        // as one without any.
        EXPECT_TRUE(testkit::pumpUntil([pid] {
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            return environment.open(QIODevice::ReadOnly) && !environment.readAll().isEmpty();
        }));
        return pid;
    }

    void stopAll() {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
        processes.clear();
    }

    // Empty when the process passes; otherwise why not.
    QString verdictOn(pid_t pid) {
        const auto verdict = testkit::finish(ProcessCodeCheck::verify(check, pid));
        return verdict.result ? QString() : verdict.result.error().description();
    }

    QTemporaryDir dir;
    QString bundle = dir.path() + "/Sample.app";
    QString executable = bundle + "/Contents/MacOS/Sample";
    std::shared_ptr<ProcessCodeCheck> check;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(ProcessCodeCheckTest, VerifiesABuildOnceAndLooksAgainOnceItsDecidingFilesChange) {
    EXPECT_EQ(verdictOn(start()), "");

    // The bundle's other files are not hashed again for another process of the same build...
    QFile added(bundle + "/Contents/added after signing");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    ASSERT_FALSE(CodeRequirement::verify(bundle, CodeRequirement::designated(bundle).value()));
    EXPECT_EQ(verdictOn(start()), "");

    // ...but a changed executable, Info.plist or seal is looked at afresh.
    stopAll();
    {
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("changed after signing");
    }
    EXPECT_TRUE(verdictOn(start()).contains("does not satisfy"));
    stopAll();
    ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity(kTeam)), "");
    EXPECT_EQ(verdictOn(start()), "");
}

TEST_F(ProcessCodeCheckTest, ChecksWhatBelongsToTheProcessEveryTime) {
    EXPECT_EQ(verdictOn(start()), "");
    QProcessEnvironment preloading = QProcessEnvironment::systemEnvironment();
    preloading.insert("LD_PRELOAD", "");
    EXPECT_EQ(verdictOn(start(preloading)), bundle + " does not satisfy the code requirement " +
                                                CodeRequirement::designated(bundle).value() +
                                                ": its environment sets LD_PRELOAD");
}
