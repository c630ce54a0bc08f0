#pragma once
// Closed enumerations with raw values.
//
// An enum `E` with raw values provides, in its own namespace:
//   QString rawValue(E);                                   // or an integer type
//   std::optional<E> fromRawValue(std::type_identity<E>, const QString& raw);
// Callers write `fromRawValue<E>(raw)`; construction from an unknown raw value
// gives no value. The JSON helper uses the same two functions.
// An enum whose cases are listed in a fixed order also provides
//   std::array<E, N> allCases(std::type_identity<E>);
// and callers write `allCases<E>()`; its `fromRawValue` can then simply
// return `caseWithRawValue<E>(raw)`.

#include <optional>
#include <type_traits>

namespace scrivla {

template <typename E, typename Raw>
std::optional<E> fromRawValue(const Raw& raw)
{
    return fromRawValue(std::type_identity<E>{}, raw);
}

template <typename E>
constexpr auto allCases()
{
    return allCases(std::type_identity<E>{});
}

// The listed case whose raw value equals `raw`.
template <typename E, typename Raw>
std::optional<E> caseWithRawValue(const Raw& raw)
{
    for (const E value : allCases<E>())
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e) { rawValue(e); };

} // namespace scrivla
