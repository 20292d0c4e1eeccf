#pragma once

#include "support/PrivateSessionBus.h"
#include "support/SecretService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark::testkit {

// A throwaway Secret Service for one test binary: its own session bus and an unlocked
// gnome-keyring (secrets only), with HOME, the XDG folders and the application's home inside a
// fresh folder, so that no real keyring or collection is ever touched and binaries run in
// parallel without meeting.
class SecretServiceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The fresh home folder, for a test that looks through it.
    [[nodiscard]] static QString home();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<SecretService> m_secrets;
};

} // namespace wyndlark::testkit
