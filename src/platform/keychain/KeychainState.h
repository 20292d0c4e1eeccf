#pragma once

#include "platform/keychain/SecurityStatus.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <vector>

namespace wyndlark::platform::security {

// What the Secret Service cannot hold of the simulated keychains, kept in <root>/sim/keychain.json
// and never a secret: each keychain's lock, each item's access list, the answers the user will
// give to prompts, the prompts shown so far, the legacy functions the system lacks, and faults of
// the process-wide prompt switch. The item data itself lives in the Secret Service.
struct KeychainState {
    struct Keychain {
        QString name;
        bool locked = false;
    };
    struct Item {
        QString keychain;
        QString service;
        QString account;
        QString label;
        QString descriptor;
        // Digests of the executables the item's access list trusts.
        QStringList trusted;
    };
    struct Prompt {
        // "unlock" (a keychain's password) or "access" (an item's access list).
        QString kind;
        QString keychain;
        QString service;
        QString account;
    };

    QString defaultKeychain = QStringLiteral("login");
    // The search list, in order.
    std::vector<Keychain> keychains = {{QStringLiteral("login"), false}};
    std::vector<Item> items;
    // Answers to the next unlock prompts, used up in order: "unlock", "stayLocked" (the prompt
    // reports success but the keychain stays locked) or "cancel" (also when none is left).
    QStringList unlockAnswers;
    // Answers to the next access prompts: "allow", "alwaysAllow" or "deny" (also when none is
    // left).
    QStringList accessAnswers;
    // Legacy functions that the system does not have, by name.
    QStringList missingFunctions;
    // The status of reading the prompt switch, and of the next writes, used up in order (then 0).
    Status switchReadStatus = kSuccess;
    std::vector<Status> switchWriteStatuses;
    std::vector<Prompt> prompts;

    [[nodiscard]] Keychain* keychain(const QString& name);

    [[nodiscard]] static QString file(const QString& root);
    // The stored state; the defaults above when none is stored. Fails with a text for people when
    // it cannot be read.
    [[nodiscard]] static std::expected<KeychainState, QString> read(const QString& root);
    // Reads, changes and stores the state under the machine's keychain lock; `change` may also do
    // the Secret Service work that goes with the change, so that both happen as one step. Fails
    // with a text for people when it could not be read or stored; `change` is then not called.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(KeychainState&)>& change);
};

} // namespace wyndlark::platform::security
