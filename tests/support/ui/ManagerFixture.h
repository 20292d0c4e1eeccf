#pragma once

#include "app/session/SessionManager.h"
#include "app/state/ConfigFile.h"
#include "app/state/Store.h"
#include "runtime/ManualClock.h"
#include "support/SessionFakes.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark::testkit {

// A session manager over a fresh home, with fakes for everything it drives: what the settings
// edit and save.
struct ManagerFixture : SessionFakes {
    explicit ManagerFixture(Config config = Config(), RuntimeState journal = RuntimeState()) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("WYNDLARK_HOME"), home.path());
        paths = Paths::fromEnvironment(environment);
        EXPECT_TRUE(paths.createDirectories().has_value());
        store = std::make_unique<Store>(paths);
        configFile = std::make_unique<ConfigFile>(*store, false);
        manager = std::make_unique<SessionManager>(paths, collaborators(), clock, SessionOptions(),
                                                   std::move(journal), std::move(config));
    }

    [[nodiscard]] QString configPath() const {
        return store->location(QString::fromLatin1(Store::configFileName));
    }
    // config.json as it is on disk; absent when there is none.
    [[nodiscard]] std::optional<Config> savedConfig() const {
        auto read = store->read<Config>(configPath());
        return read ? *read : std::nullopt;
    }

    QTemporaryDir home;
    Paths paths;
    std::unique_ptr<Store> store;
    std::unique_ptr<ConfigFile> configFile;
    runtime::ManualClock clock;
    std::unique_ptr<SessionManager> manager;
};

} // namespace wyndlark::testkit
