#pragma once
// Whether an engine can generate now: unavailable (with the reason), an
// on-device model ready on this machine, or the cloud engine ready.

#include "PrivateAIError.h"

#include <QString>

#include <optional>

namespace scrivla {

class LocalModelReadiness {
public:
    enum class Kind { unavailable, ready, cloudReady };

    static LocalModelReadiness unavailable(PrivateAIErrorCase reason) { return {Kind::unavailable, reason}; }
    static LocalModelReadiness ready() { return {Kind::ready, std::nullopt}; }
    static LocalModelReadiness cloudReady() { return {Kind::cloudReady, std::nullopt}; }

    Kind kind() const { return m_kind; }
    // The reason of an unavailable engine; no value otherwise.
    std::optional<PrivateAIErrorCase> reason() const { return m_reason; }

    bool isReady() const { return m_kind != Kind::unavailable; }
    QString label() const;

    bool operator==(const LocalModelReadiness&) const = default;

private:
    LocalModelReadiness(Kind kind, std::optional<PrivateAIErrorCase> reason) : m_kind(kind), m_reason(reason) {}

    Kind m_kind;
    std::optional<PrivateAIErrorCase> m_reason;
};

} // namespace scrivla
