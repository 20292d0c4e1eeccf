/*
 * Builds the identifiers and code-signing requirements that the application and the daemon share
 * from the build configuration. Each value is computed once, on first use, into a function-local
 * static and returned by reference.
 */
#include "helperkit/HelperConstants.h"

#include "wyndlark/BuildConfig.h"

namespace wyndlark {

namespace {

const QString& developerID() {
    // The team identifier is put in double quotes as the value of the subject.OU clause; the rest
    // of the text is fixed.
    static const QString clause =
        QStringLiteral("anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] "
                       "and certificate leaf[field.1.2.840.113635.100.6.1.13] "
                       "and certificate leaf[subject.OU] = \"") +
        HelperConstants::teamIdentifier() + u'"';
    return clause;
}

QString requirementFor(const QString& identifier) {
    // For example, the identifier "a.b" gives: identifier "a.b" and <the team clause>.
    return QStringLiteral("identifier \"") + identifier + QStringLiteral("\" and ") + developerID();
}

} // namespace

const QString& HelperConstants::machService() {
    // For example, the bundle identifier "a.b" gives "a.b.helper".
    static const QString value = appIdentifier() + QStringLiteral(".helper");
    return value;
}

const QString& HelperConstants::label() {
    return machService();
}

const QString& HelperConstants::plistName() {
    static const QString value = appIdentifier() + QStringLiteral(".helper.plist");
    return value;
}

const QString& HelperConstants::bundleProgram() {
    static const QString value = QStringLiteral("Contents/MacOS/WyndlarkHelper");
    return value;
}

const QString& HelperConstants::appIdentifier() {
    static const QString value = QString::fromUtf8(build::kBundleIdentifier);
    return value;
}

const QString& HelperConstants::teamIdentifier() {
    static const QString value = QString::fromUtf8(build::kTeamIdentifier);
    return value;
}

const QString& HelperConstants::clientRequirement() {
    static const QString value = requirementFor(appIdentifier());
    return value;
}

const QString& HelperConstants::helperRequirement() {
    // The daemon must be signed with machService as its identifier, and the application with its
    // bundle identifier.
    static const QString value = requirementFor(machService());
    return value;
}

} // namespace wyndlark
