/*
 * Converts KeychainState to and from the JSON object in <root>/sim/keychain.json, reading and
 * rewriting it through StateFile. read parses the stored object, or an empty object when none is
 * stored, which gives the struct's defaults. update parses the document under the lock file, lets
 * the caller change the state, then replaces the whole document with the serialised result. parse
 * and serialise use the same key for every field.
 */
#include "platform/keychain/KeychainState.h"

#include "platform/StateFile.h"

#include <QJsonArray>
#include <QJsonObject>

namespace wyndlark::platform::security {

namespace {

// A missing or non-string value gives an empty string.
QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// A non-array value gives an empty list; non-string entries become empty strings.
QStringList texts(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& entry : value.toArray()) {
        out << entry.toString();
    }
    return out;
}

KeychainState parse(const QJsonObject& object) {
    KeychainState state;
    // The "login" default is replaced only when the key is present; a present but non-string value
    // becomes an empty name.
    if (object.contains(QStringLiteral("defaultKeychain"))) {
        state.defaultKeychain = text(object, "defaultKeychain");
    }
    // Only an array replaces the default search list. clear() also drops the default "login"
    // entry, so a stored empty array means no keychains, while a missing key keeps the default.
    if (const QJsonValue keychains = object.value(QStringLiteral("keychains"));
        keychains.isArray()) {
        state.keychains.clear();
        for (const QJsonValue& entry : keychains.toArray()) {
            const QJsonObject keychain = entry.toObject();
            state.keychains.push_back(
                {text(keychain, "name"), keychain.value(QStringLiteral("locked")).toBool()});
        }
    }
    // Items and the lists below start empty, so missing keys leave them empty.
    for (const QJsonValue& entry : object.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = entry.toObject();
        state.items.push_back({text(item, "keychain"), text(item, "service"), text(item, "account"),
                               text(item, "label"), text(item, "descriptor"),
                               texts(item.value(QStringLiteral("trusted")))});
    }
    state.unlockAnswers = texts(object.value(QStringLiteral("unlockAnswers")));
    state.accessAnswers = texts(object.value(QStringLiteral("accessAnswers")));
    state.missingFunctions = texts(object.value(QStringLiteral("missingFunctions")));
    // A missing or non-numeric status reads as 0.
    state.switchReadStatus = object.value(QStringLiteral("switchReadStatus")).toInt();
    for (const QJsonValue& status : object.value(QStringLiteral("switchWriteStatuses")).toArray()) {
        state.switchWriteStatuses.push_back(status.toInt());
    }
    for (const QJsonValue& entry : object.value(QStringLiteral("prompts")).toArray()) {
        const QJsonObject prompt = entry.toObject();
        state.prompts.push_back({text(prompt, "kind"), text(prompt, "keychain"),
                                 text(prompt, "service"), text(prompt, "account")});
    }
    return state;
}

// Every field is written, defaults included, so after any update the file holds the full state.
QJsonObject serialise(const KeychainState& state) {
    QJsonArray keychains;
    for (const auto& keychain : state.keychains) {
        keychains.append(QJsonObject{{QStringLiteral("name"), keychain.name},
                                     {QStringLiteral("locked"), keychain.locked}});
    }
    QJsonArray items;
    for (const auto& item : state.items) {
        items.append(
            QJsonObject{{QStringLiteral("keychain"), item.keychain},
                        {QStringLiteral("service"), item.service},
                        {QStringLiteral("account"), item.account},
                        {QStringLiteral("label"), item.label},
                        {QStringLiteral("descriptor"), item.descriptor},
                        {QStringLiteral("trusted"), QJsonArray::fromStringList(item.trusted)}});
    }
    QJsonArray writes;
    for (const Status status : state.switchWriteStatuses) {
        writes.append(status);
    }
    QJsonArray prompts;
    for (const auto& prompt : state.prompts) {
        prompts.append(QJsonObject{{QStringLiteral("kind"), prompt.kind},
                                   {QStringLiteral("keychain"), prompt.keychain},
                                   {QStringLiteral("service"), prompt.service},
                                   {QStringLiteral("account"), prompt.account}});
    }
    const QJsonObject object{
        {QStringLiteral("defaultKeychain"), state.defaultKeychain},
        {QStringLiteral("keychains"), keychains},
        {QStringLiteral("items"), items},
        {QStringLiteral("unlockAnswers"), QJsonArray::fromStringList(state.unlockAnswers)},
        {QStringLiteral("accessAnswers"), QJsonArray::fromStringList(state.accessAnswers)},
        {QStringLiteral("missingFunctions"), QJsonArray::fromStringList(state.missingFunctions)},
        {QStringLiteral("switchReadStatus"), state.switchReadStatus},
        {QStringLiteral("switchWriteStatuses"), writes},
        {QStringLiteral("prompts"), prompts},
    };
    return object;
}

} // namespace

// Returns the first entry with that name, as a pointer into `keychains`. The pointer stops being
// valid once that vector changes size.
KeychainState::Keychain* KeychainState::keychain(const QString& name) {
    for (auto& entry : keychains) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

QString KeychainState::file(const QString& root) {
    return root + QStringLiteral("/sim/keychain.json");
}

std::expected<KeychainState, QString> KeychainState::read(const QString& root) {
    const auto stored = StateFile::readObject(file(root));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // No stored object parses as an empty one, giving the defaults.
    return parse(stored->value_or(QJsonObject()));
}

std::expected<void, QString>
KeychainState::update(const QString& root, const std::function<void(KeychainState&)>& change) {
    // The lock file sits beside the state file, and the state file is kept with mode 0600.
    return StateFile::update(file(root), root + QStringLiteral("/sim/keychain.lock"), 0600,
                             [&](QJsonObject& document) {
                                 // The document is parsed, changed, then replaced by the
                                 // serialised state, so keys unknown to parse are dropped on the
                                 // next write.
                                 KeychainState state = parse(document);
                                 change(state);
                                 document = serialise(state);
                                 return true;
                             });
}

} // namespace wyndlark::platform::security
