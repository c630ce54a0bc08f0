#pragma once
// A second way to put a reply into a Mail draft: written into the body's
// selected text at a caret collapsed at the very start of the body, then
// proven to be exactly the reply followed by the untouched previous content.
// The service keeps the order of steps and the transaction guard; a
// `MailInsertionBackend` does the Mail side, so the core never touches
// Accessibility itself.
//
// Each transaction id is single-use: once a request has passed the policy
// check its id is spent, whatever happens next, so a retry can never write
// the same reply twice. One service is used from one thread (the backend's).

#include "ComposeSnapshot.h"
#include "InsertionRefusal.h"

#include "ScrivlaCore/Support/Error.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <set>

namespace scrivla {

struct InsertionResult {
    enum class Kind {
        // Nothing was written: `refusal` says why.
        refused,
        // Written and verified.
        inserted,
        // A write was attempted but is not proven; the user must look at the draft.
        needsInspection,
    };

    Kind kind = Kind::refused;
    std::optional<InsertionRefusalCase> refusal;

    static InsertionResult refused(InsertionRefusalCase refusal) { return {Kind::refused, refusal}; }
    static InsertionResult inserted() { return {Kind::inserted, std::nullopt}; }
    static InsertionResult needsInspection() { return {Kind::needsInspection, std::nullopt}; }
    bool operator==(const InsertionResult&) const = default;
};

// Thrown by a backend whose write reached Mail but reported an error: Mail
// may have applied it all the same, so the draft needs inspection.
class UncertainWriteError : public Error {
public:
    QString message() const override;
};

// The Mail side of the service. The snapshot given to `verify` and
// `focusBody` is the one the reply was written for; only its session counts.
class MailInsertionBackend {
public:
    virtual ~MailInsertionBackend() = default;

    // The current snapshot of the focused draft. Throws `InsertionRefusal`.
    virtual ComposeSnapshot snapshot() = 0;
    // Writes `text` at the start of the draft `expected` describes. Throws
    // `InsertionRefusal` when nothing was written, `UncertainWriteError` when
    // the write may have happened.
    virtual void insert(const QString& text, const ComposeSnapshot& expected) = 0;
    // The draft now holds exactly `text` followed by its content before the write.
    virtual bool verify(const QString& text, const ComposeSnapshot& expected) = 0;
    // Gives the draft's body the keyboard focus.
    virtual void focusBody(const ComposeSnapshot& expected) = 0;
};

class MessageInsertionService {
public:
    explicit MessageInsertionService(std::shared_ptr<MailInsertionBackend> backend);

    // Inserts `text`, written for the draft as it was in `expected`, under a
    // transaction id that can be used only once. Never throws.
    InsertionResult insert(const QString& text, const ComposeSnapshot& expected, const QUuid& transactionID);

private:
    std::shared_ptr<MailInsertionBackend> m_backend;
    std::set<QUuid> m_consumed; // only grows
};

} // namespace scrivla
