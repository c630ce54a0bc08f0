#pragma once
// The result of one attempt to insert a reply into Mail, with the message the
// user sees. The code that finishes an insertion supplies the message of the
// first two kinds.

#include <QString>

namespace scrivla {

class ReplyInsertionOutcome {
public:
    enum class Kind {
        // Nothing was pasted.
        notInserted,
        // Mail may contain the reply.
        needsInspection,
        inserted,
    };

    static ReplyInsertionOutcome notInserted(QString message) { return {Kind::notInserted, std::move(message)}; }
    static ReplyInsertionOutcome needsInspection(QString message) { return {Kind::needsInspection, std::move(message)}; }
    static ReplyInsertionOutcome inserted() { return {Kind::inserted, {}}; }

    Kind kind() const { return m_kind; }
    QString message() const;

    bool operator==(const ReplyInsertionOutcome&) const = default;

private:
    ReplyInsertionOutcome(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    QString m_payload; // empty for `inserted`
};

} // namespace scrivla
