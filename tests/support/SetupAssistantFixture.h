/*
 * Test doubles for the setup assistant: a scripted notification permission, and a fixture that
 * wires a SetupAssistant to fake login items, a location permission, a probe and counters. The
 * fixture's constructor hands a FakeLoginItem to a LoginItem but keeps a raw pointer to it, so
 * tests can still script its status. The assistant gets a probe that answers `rule`, a callback
 * that counts login-item enables, and platform events rooted in a temporary folder. Each
 * inputsChanged signal the assistant emits bumps inputChanges.
 */
#pragma once

#include "app/shell/login/LoginItem.h"
#include "app/shell/notifications/NotificationPermissioning.h"
#include "app/shell/setup/SetupAssistant.h"
#include "platform/ApplicationEvents.h"
#include "support/FakeHelperCoverage.h"
#include "support/Gate.h"

#include <QTemporaryDir>
#include <memory>

namespace wyndlark::testkit {

// Answers the notification permission as scripted, holding the reads back while its gate is
// closed, and counts what it was asked.
class FakeNotificationPermission final : public NotificationPermissioning {
public:
    NotificationAuthorization current = NotificationAuthorization::notDetermined;
    NotificationAuthorization answer = NotificationAuthorization::granted;
    Gate gate;
    int requests = 0;
    int settingsOpened = 0;

    // Each read waits on the gate before it answers, so a test can hold the check pending and
    // watch the assistant meanwhile. The value returned is `current` as it stands when the gate
    // opens, not when the read began.
    QCoro::Task<NotificationAuthorization> authorization() override {
        auto passing = gate.pass();
        co_await passing;
        co_return current;
    }
    // Requests pass no gate and leave `current` untouched; a test that wants later reads to see
    // the answer sets `current` itself.
    QCoro::Task<NotificationAuthorization> request() override {
        ++requests;
        co_return answer;
    }
    void openSettings() override { ++settingsOpened; }
};

// The assistant over fakes, with the application's activity events of a fresh platform root.
struct AssistantFixture {
    AssistantFixture() {
        helper.current = LoginItemStatus::NotRegistered{};
        // The LoginItem below takes ownership of the fake, so `login` stays a non-owning pointer
        // that is valid only while loginItem lives.
        auto owned = std::make_unique<FakeLoginItem>();
        login = owned.get();
        login->current = LoginItemStatus::NotRegistered{};
        loginItem = std::make_unique<LoginItem>(std::move(owned), QStringLiteral("install"));
        assistant = std::make_unique<SetupAssistant>(
            helper, *loginItem, location, notifications,
            [this]() -> QCoro::Task<bool> {
                ++probes;
                co_return rule;
            },
            [this] { ++loginItemEnabled; }, events);
        QObject::connect(assistant.get(), &SetupAssistant::inputsChanged,
                         [this] { ++inputChanges; });
    }

    // Declared before events, which are built from its path; members are initialised in
    // declaration order.
    QTemporaryDir root;
    platform::ApplicationEvents events{root.path()};
    FakeLoginItem helper;
    FakeLoginItem* login = nullptr;
    std::unique_ptr<LoginItem> loginItem;
    int locationRequests = 0;
    LocationPermission location{platform::LocationAuthorization::notDetermined,
                                [this] { ++locationRequests; }};
    FakeNotificationPermission notifications;
    bool rule = false;
    int probes = 0;
    int loginItemEnabled = 0;
    int inputChanges = 0;
    std::unique_ptr<SetupAssistant> assistant;
};

} // namespace wyndlark::testkit
