/*
 * Turns a simulated code signature to and from its JSON document, and builds the certificate chain
 * of a Developer ID identity. toJson and fromJson must agree on every key. fromJson checks the
 * format marker and each value's type and gives absent at the first mismatch, so a partly valid
 * document never yields a signature. Chains made by developerIdChain end in the certificate that
 * isAppleAnchored looks for.
 */
#include "platform/CodeSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace wyndlark::platform {

namespace {

// Written by toJson and required character for character by fromJson; a document without it, or
// with another value, does not read.
const QString kFormat = QStringLiteral("wyndlark-simulated-signature-1");
const QString kAppleRoot = QStringLiteral("Apple Root CA");
// Marker of a Developer ID application leaf and of the Developer ID intermediate authority.
const QString kDeveloperIdLeaf = QStringLiteral("1.2.840.113635.100.6.1.13");
const QString kDeveloperIdIntermediate = QStringLiteral("1.2.840.113635.100.6.2.6");

QJsonObject certificateJson(const CodeSignature::Certificate& certificate) {
    return QJsonObject{
        {QStringLiteral("commonName"), certificate.commonName},
        {QStringLiteral("organizationalUnit"), certificate.organizationalUnit},
        {QStringLiteral("fields"), QJsonArray::fromStringList(certificate.fields)},
    };
}

// Absent unless the value is an object with a string commonName, a string organizationalUnit and
// an array of strings as fields; one non-string field rejects the whole certificate.
std::optional<CodeSignature::Certificate> certificateFrom(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue commonName = object.value(QStringLiteral("commonName"));
    const QJsonValue unit = object.value(QStringLiteral("organizationalUnit"));
    const QJsonValue fields = object.value(QStringLiteral("fields"));
    if (!commonName.isString() || !unit.isString() || !fields.isArray()) {
        return std::nullopt;
    }
    CodeSignature::Certificate certificate{commonName.toString(), unit.toString(), {}};
    for (const QJsonValue& field : fields.toArray()) {
        if (!field.isString()) {
            return std::nullopt;
        }
        certificate.fields << field.toString();
    }
    return certificate;
}

} // namespace

// Looks only at the last certificate's common name; an empty chain is never anchored.
bool CodeSignature::isAppleAnchored() const {
    return !chain.empty() && chain.back().commonName == kAppleRoot;
}

QByteArray CodeSignature::toJson() const {
    QJsonArray certificates;
    for (const auto& certificate : chain) {
        certificates.append(certificateJson(certificate));
    }
    QJsonObject sealed;
    // QJsonObject keeps its keys sorted and unique, like the std::map it is filled from, so the
    // written order is stable.
    for (const auto& [path, digest] : files) {
        sealed.insert(path, digest);
    }
    QJsonObject object{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("teamIdentifier"), teamIdentifier},
        {QStringLiteral("chain"), certificates},
        {QStringLiteral("files"), sealed},
    };
    // Absent rather than empty, so that a seal without modes reads as it always did.
    if (!modes.empty()) {
        QJsonObject sealedModes;
        for (const auto& [path, mode] : modes) {
            sealedModes.insert(path, mode);
        }
        object.insert(QStringLiteral("modes"), sealedModes);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<CodeSignature> CodeSignature::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")).toString() != kFormat) {
        return std::nullopt;
    }
    const QJsonValue identifier = object.value(QStringLiteral("identifier"));
    const QJsonValue team = object.value(QStringLiteral("teamIdentifier"));
    const QJsonValue chain = object.value(QStringLiteral("chain"));
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!identifier.isString() || !team.isString() || !chain.isArray() || !files.isObject()) {
        return std::nullopt;
    }
    const QJsonValue modes = object.value(QStringLiteral("modes"));
    // A missing "modes" key reads as no modes, but a present one with any non-object value, null
    // included, rejects the document.
    if (!modes.isUndefined() && !modes.isObject()) {
        return std::nullopt;
    }
    // Chain, files and modes start empty and are filled below; any bad entry returns absent rather
    // than a partial signature.
    CodeSignature signature{identifier.toString(), team.toString(), {}, {}, {}};
    for (const QJsonValue& value : chain.toArray()) {
        auto certificate = certificateFrom(value);
        if (!certificate) {
            return std::nullopt;
        }
        signature.chain.push_back(std::move(*certificate));
    }
    const QJsonObject sealed = files.toObject();
    for (auto it = sealed.begin(); it != sealed.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        signature.files.emplace(it.key(), it.value().toString());
    }
    // When "modes" is undefined, toObject gives an empty object, so this loop adds nothing.
    const QJsonObject sealedModes = modes.toObject();
    for (auto it = sealedModes.begin(); it != sealedModes.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        signature.modes.emplace(it.key(), it.value().toString());
    }
    return signature;
}

std::optional<std::vector<CodeSignature::Certificate>>
CodeSignature::developerIdChain(const QString& identity) {
    // The greedy name group lets the name hold parentheses: "Developer ID Application: Sample Team
    // (Lab) (ABCDE12345)" gives the name "Sample Team (Lab)" and the team "ABCDE12345". A
    // lower-case or nine-character team gives absent.
    static const QRegularExpression pattern(
        QStringLiteral("^Developer ID Application: (.+) \\(([A-Z0-9]{10})\\)$"));
    const QRegularExpressionMatch match = pattern.match(identity);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString team = match.captured(2);
    // The leaf carries the whole identity as its common name and the team as its unit, followed by
    // the intermediate authority and then the root with no marker fields, so the result passes
    // isAppleAnchored.
    return std::vector<Certificate>{
        {identity, team, {kDeveloperIdLeaf}},
        {QStringLiteral("Developer ID Certification Authority"),
         QStringLiteral("Apple Certification Authority"),
         {kDeveloperIdIntermediate}},
        {kAppleRoot, QStringLiteral("Apple Certification Authority"), {}},
    };
}

} // namespace wyndlark::platform
