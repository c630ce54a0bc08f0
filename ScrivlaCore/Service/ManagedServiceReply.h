#pragma once
// Reading a reply body of the hosted service, for the client's endpoint
// operations. Apart from ManagedServiceClient.h so that its users do not parse
// the JSON library.

#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/Json.h"

#include <QByteArray>

#include <concepts>
#include <optional>
#include <utility>

namespace scrivla {

// Decodes a reply body strictly and, for a type with a validity rule, checks
// it; anything else is ManagedServiceError(invalidResponse).
template <typename T>
T decodeServiceReply(const QByteArray& body)
{
    std::optional<T> value;
    try {
        value = json::decodeFromBytes<T>(body);
    } catch (const json::JsonError&) {
        throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
    }
    if constexpr (requires(const T& reply) { { reply.valid() } -> std::same_as<bool>; }) {
        if (!value->valid())
            throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
    }
    return std::move(*value);
}

} // namespace scrivla
