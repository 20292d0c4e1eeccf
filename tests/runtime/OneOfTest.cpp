/*
 * Tests OneOf, which holds exactly one of its listed types, through Failure, which inherits its
 * constructors: as gives a pointer or nullptr, is tests the held type, description uses the held
 * alternative's own text, and equality needs the same alternative with an equal value.
 */
#include "runtime/OneOf.h"

#include <gtest/gtest.h>

namespace wyndlark::runtime {
namespace {

struct Refused {
    int status = 0;
    [[nodiscard]] QString description() const {
        return QStringLiteral("refused with ") + QString::number(status);
    }
    bool operator==(const Refused&) const = default;
};

struct Missing {
    [[nodiscard]] QString description() const { return QStringLiteral("missing"); }
    bool operator==(const Missing&) const = default;
};

// The inherited constructors let a Refused or Missing value become a Failure directly, as the
// initialisation below does.
class Failure : public OneOf<Refused, Missing> {
public:
    using OneOf::OneOf;
};

} // namespace

TEST(OneOf, HoldsOneAlternativeAndDescribesItWithItsOwnText) {
    const Failure refused = Refused{3};
    ASSERT_NE(refused.as<Refused>(), nullptr);
    EXPECT_EQ(refused.as<Refused>()->status, 3);
    EXPECT_EQ(refused.as<Missing>(), nullptr);
    EXPECT_TRUE(refused.is<Refused>());
    EXPECT_EQ(refused.description(), QStringLiteral("refused with 3"));
    EXPECT_EQ(Failure(Missing{}).description(), QStringLiteral("missing"));

    EXPECT_EQ(refused, Failure(Refused{3}));
    EXPECT_NE(refused, Failure(Refused{4}));
    EXPECT_NE(refused, Failure(Missing{}));
}

} // namespace wyndlark::runtime
