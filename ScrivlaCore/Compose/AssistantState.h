#pragma once
// What the assistant can do right now with Apple Mail, as the menu bar shows
// it: a short title and one sentence of detail.

#include "ComposeSnapshot.h"

#include <QString>
#include <QUuid>

#include <type_traits>
#include <variant>

namespace scrivla {

class AssistantState {
public:
    // The compose editor takes a safe insertion; carries the snapshot that
    // passed the check.
    struct Ready {
        ComposeSnapshot snapshot;
        bool operator==(const Ready&) const = default;
    };
    // Insertion is refused; carries the refusal's message.
    struct Attention {
        QString message;
        bool operator==(const Attention&) const = default;
    };
    // A cancellable operation runs.
    struct Working {
        QUuid operationID;
        bool operator==(const Working&) const = default;
    };
    struct Failure {
        QString message;
        bool operator==(const Failure&) const = default;
    };
    struct Paused {
        bool operator==(const Paused&) const = default;
    };
    struct PermissionRequired {
        bool operator==(const PermissionRequired&) const = default;
    };
    struct MailClosed {
        bool operator==(const MailClosed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // The editor and insertion point are being examined.
    struct Observing {
        bool operator==(const Observing&) const = default;
    };

    using Value = std::variant<Ready, Attention, Working, Failure, Paused, PermissionRequired, MailClosed, Idle, Observing>;

private:
    template <typename Case, typename Variant>
    struct IsAlternative;
    template <typename Case, typename... Cases>
    struct IsAlternative<Case, std::variant<Cases...>> : std::disjunction<std::is_same<Case, Cases>...> {};
    template <typename Case>
    static constexpr bool isCase = IsAlternative<Case, Value>::value;

public:
    // Waiting for Mail, as the assistant starts.
    AssistantState() : m_value(Idle{}) {}
    // Any one case converts to the state.
    template <typename Case>
        requires isCase<Case>
    AssistantState(Case value) : m_value(std::move(value))
    {
    }

    const Value& value() const { return m_value; }
    template <typename Case>
    bool is() const { return std::holds_alternative<Case>(m_value); }
    template <typename Case>
    const Case* get() const { return std::get_if<Case>(&m_value); }

    QString title() const;
    QString detail() const;

    bool operator==(const AssistantState&) const = default;

private:
    Value m_value;
};

} // namespace scrivla
