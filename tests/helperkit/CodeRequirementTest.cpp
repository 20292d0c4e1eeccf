/*
 * Signs a throwaway bundle in SetUp and checks CodeRequirement against it. designated returns
 * exactly the text requirementFor builds, and verify accepts it but rejects another team or
 * identifier. The failure helper insists on a VerifyError that names the path and requirement
 * tried, and returns only its reason. Each case has its own reason or step: edits after signing, a
 * removed signature, an unparsable requirement, a missing bundle, and an unsigned running process.
 */
#include "helperkit/CodeRequirement.h"
#include "platform/CodeSigningStatus.h"
#include "support/SignedBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace wyndlark;
using platform::CodeSigningStatus;

namespace {

const QString kTeam = "WYNDLARK01";
const QString kIdentifier = "app.wyndlark.Sample";

// Puts the identifier and team inside quotes; designated is compared to this text exactly, so
// spacing and clause order matter.
QString requirementFor(const QString& identifier, const QString& team) {
    return "identifier \"" + identifier +
           "\" and anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] and "
           "certificate leaf[field.1.2.840.113635.100.6.1.13] and certificate leaf[subject.OU] = "
           "\"" +
           team + "\"";
}

class CodeRequirementTest : public ::testing::Test {
protected:
    // Makes Sample.app running /bin/true, then signs it for kTeam. Resources/backstop.sh is
    // written before signing, so it is sealed and later edits to it are detected.
    void SetUp() override {
        // These helpers return an empty string on success, or the error text otherwise.
        ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", kIdentifier, "Sample"), "");
        QDir().mkpath(bundle + "/Contents/Resources");
        QFile script(script_);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity(kTeam)), "");
    }

    // The reason of a verification that must fail with a VerifyError.
    QString failure(const QString& path, const QString& wanted) const {
        // Returns an empty reason after recording a test failure if the code verifies or the error
        // is of another kind, such as a ReadError.
        const auto result = CodeRequirement::verify(path, wanted);
        if (result) {
            ADD_FAILURE() << "verified";
            return {};
        }
        const auto* error = result.error().as<CodeRequirement::VerifyError>();
        if (!error) {
            ADD_FAILURE() << result.error().description().toStdString();
            return {};
        }
        EXPECT_EQ(error->path, path);
        EXPECT_EQ(error->requirement, wanted);
        return error->reason;
    }

    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir exists before bundle and script_ take
    // its path.
    QString bundle = dir.path() + "/Sample.app";
    QString script_ = bundle + "/Contents/Resources/backstop.sh";
    QString requirement = requirementFor(kIdentifier, kTeam);
};

} // namespace

TEST_F(CodeRequirementTest, SignedCodeSatisfiesItsOwnDesignatedRequirement) {
    const auto designated = CodeRequirement::designated(bundle);
    ASSERT_TRUE(designated) << designated.error().description().toStdString();
    EXPECT_EQ(*designated, requirement);
    EXPECT_TRUE(CodeRequirement::verify(bundle, *designated));
    EXPECT_TRUE(CodeRequirement::verify(bundle + "/Contents/MacOS/Sample", requirement))
        << "the main executable stands for its bundle";
}

TEST_F(CodeRequirementTest, AnotherTeamOrIdentifierDoesNotSatisfy) {
    const QString unsatisfied = "code failed to satisfy specified code requirement(s)";
    EXPECT_EQ(failure(bundle, requirementFor(kIdentifier, "OTHERTEAM1")), unsatisfied);
    EXPECT_EQ(failure(bundle, requirementFor("app.wyndlark.Other", kTeam)), unsatisfied);
}

TEST_F(CodeRequirementTest, ChangesAfterSigningAreNamed) {
    QFile script(script_);
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write("echo changed\n");
    script.close();
    // Appending to the sealed script reports it as altered, named by its file URL.
    EXPECT_EQ(failure(bundle, requirement), "a sealed resource is missing or invalid (altered: " +
                                                QUrl::fromLocalFile(script_).toString() + ")");

    // With the script removed and an unsealed file added, the reason lists both: missing first,
    // then added.
    ASSERT_TRUE(QFile::remove(script_));
    QFile added(bundle + "/Contents/Resources/extra");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    EXPECT_EQ(failure(bundle, requirement),
              "a sealed resource is missing or invalid (missing: " +
                  QUrl::fromLocalFile(script_).toString() +
                  ") (added: " + QUrl::fromLocalFile(added.fileName()).toString() + ")");

    QFile executable(bundle + "/Contents/MacOS/Sample");
    ASSERT_TRUE(executable.open(QIODevice::Append));
    executable.write("x");
    executable.close();
    // Changing the main executable only has to match the start of the reason, since the text after
    // it is not fixed here.
    EXPECT_TRUE(failure(bundle, requirement)
                    .startsWith("invalid signature (code or signature have been modified)"));
}

TEST_F(CodeRequirementTest, UnsignedMissingAndUnparsableAreTheirOwnFailures) {
    // Without CodeSignature.json the bundle counts as unsigned at all.
    ASSERT_TRUE(QFile::remove(bundle + "/Contents/_CodeSignature/CodeSignature.json"));
    EXPECT_EQ(failure(bundle, requirement), "code object is not signed at all");
    EXPECT_EQ(failure(bundle, "identifier \"x\" and"),
              "the requirement does not parse (invalid or corrupted code requirement(s))");

    const QString missing = dir.path() + "/Missing.app";
    // A missing bundle fails while reading, not verifying, so this is checked by its description
    // rather than through failure.
    const auto result = CodeRequirement::verify(missing, requirement);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "could not read the code requirement of " + missing +
                  " (SecStaticCodeCreateWithPath): code object not found");
    // The signature removed above also makes designated fail, at its own step and with the
    // not-signed status.
    const auto designated = CodeRequirement::designated(bundle);
    ASSERT_FALSE(designated);
    EXPECT_EQ(designated.error().step, "SecCodeCopyDesignatedRequirement");
    EXPECT_EQ(designated.error().status, CodeSigningStatus::notSigned);
}

TEST(CodeRequirement, DescriptionsAndStatusMessages) {
    // A status with no known message falls back to "OSStatus" and the number.
    EXPECT_EQ(CodeRequirement::statusMessage(12345), "OSStatus 12345");
    EXPECT_EQ((CodeRequirement::ReadError{"/x", "SecCodeCopySelf", 12345}).description(),
              "could not read the code requirement of /x (SecCodeCopySelf): OSStatus 12345");
    EXPECT_EQ((CodeRequirement::VerifyError{"/x", "identifier \"a\"", "why"}).description(),
              "/x does not satisfy the code requirement identifier \"a\": why");
}

TEST(CodeRequirement, AnUnsignedRunningProcessFailsTheValidityStep) {
    // The test binary is unsigned, so running fails at the validity step that compares the code on
    // disk with the running code.
    const auto running = CodeRequirement::running();
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error().step,
              "SecCodeCheckValidity, the code on disk is not the code that is running");
    EXPECT_EQ(running.error().status, CodeSigningStatus::notSigned);
}
