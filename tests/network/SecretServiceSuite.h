#pragma once

#include "support/SecretServiceEnvironment.h"

#include <gtest/gtest.h>
#include <memory>

namespace wyndlark::testkit {

// A test suite whose tests need a Secret Service: a throwaway one is started for the suite and
// stopped after it, so that the other tests of the binary run without one.
class SecretServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        environment() = std::make_unique<SecretServiceEnvironment>();
        environment()->SetUp();
    }
    static void TearDownTestSuite() {
        environment()->TearDown();
        environment().reset();
    }

private:
    static std::unique_ptr<SecretServiceEnvironment>& environment() {
        static std::unique_ptr<SecretServiceEnvironment> running;
        return running;
    }
};

} // namespace wyndlark::testkit
