#pragma once

#include "app/shell/updates/StartIntentStoring.h"
#include "platform/UserDefaults.h"

#include <QString>

namespace wyndlark {

// A held start as data under one key of a user-defaults domain.
class DefaultsStartIntentStore final : public StartIntentStoring {
public:
    // The key the application keeps its held start under.
    static constexpr const char* kKey = "pendingStartIntent";

    DefaultsStartIntentStore(platform::UserDefaults defaults, QString key)
        : m_defaults(std::move(defaults))
        , m_key(std::move(key)) {}

    void save(const StartIntent& intent) override;
    [[nodiscard]] std::optional<StartIntent> peek() const override;
    [[nodiscard]] std::optional<StartIntent> take() override;

private:
    platform::UserDefaults m_defaults;
    QString m_key;
};

} // namespace wyndlark
