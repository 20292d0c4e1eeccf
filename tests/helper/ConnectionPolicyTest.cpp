/*
 * Checks that `ConnectionPolicy::allows` admits uid 0 always and any other uid only when it equals
 * the console uid.
 */
#include "helper/ConnectionPolicy.h"

#include <gtest/gtest.h>

using namespace wyndlark::helper;

TEST(ConnectionPolicy, AllowsRootAlwaysAndOthersOnlyAtTheConsole) {
    EXPECT_TRUE(ConnectionPolicy::allows(0, std::nullopt));
    EXPECT_TRUE(ConnectionPolicy::allows(0, 501));
    EXPECT_TRUE(ConnectionPolicy::allows(501, 501));
    EXPECT_FALSE(ConnectionPolicy::allows(501, 502));
    EXPECT_FALSE(ConnectionPolicy::allows(501, std::nullopt));
}
