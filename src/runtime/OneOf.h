#pragma once

#include <QString>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace wyndlark::runtime {

// The base of every sum type: exactly one of the small structs `Alternatives`, each made from
// its own struct without a factory. A type derives from it and inherits its constructors:
//
//   class SleepGuardFailure : public runtime::OneOf<SleepGuardError, CommandError> {
//   public:
//       using OneOf::OneOf;
//   };
//
// description() asks the alternative held for its own; it compiles only where every alternative
// has one.
template <typename... Alternatives>
class OneOf {
public:
    using Value = std::variant<Alternatives...>;

    // Made from one of the alternatives, implicitly: an alternative is a value of the sum type.
    template <typename E>
    requires(std::same_as<std::remove_cvref_t<E>, Alternatives> || ...) OneOf(E&& alternative)
        : m_value(std::forward<E>(alternative)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    template <typename E>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<E>(m_value);
    }
    // The alternative when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }
    template <typename E>
    [[nodiscard]] E* as() {
        return std::get_if<E>(&m_value);
    }

    template <typename Visitor>
    decltype(auto) visit(Visitor&& visitor) const {
        return std::visit(std::forward<Visitor>(visitor), m_value);
    }

    [[nodiscard]] QString description() const {
        return visit([](const auto& alternative) -> QString { return alternative.description(); });
    }

    friend bool operator==(const OneOf&, const OneOf&) = default;

private:
    Value m_value;
};

// A visitor made of one lambda per alternative:
//   outcome.visit(runtime::Overloaded{[](const Removed&) { ... }, [](const Failed& f) { ... }});
template <typename... Lambdas>
struct Overloaded : Lambdas... {
    using Lambdas::operator()...;
};

} // namespace wyndlark::runtime
