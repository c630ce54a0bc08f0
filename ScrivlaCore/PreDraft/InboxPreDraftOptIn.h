#pragma once
// The owner's consent to automatic pre-drafts and the global writing-context
// revision, kept in the program's settings file.

#include <QString>

namespace scrivla {

class UserDefaults;

class InboxPreDraftOptIn {
public:
    static inline const QString optInPrefix = QStringLiteral("inboxPredraft.optIn.v1.");
    static inline const QString revisionKey = QStringLiteral("inboxPredraft.contextRevision.v1");
    static inline const QString revisionPrefix = QStringLiteral("intelligent-predrafts-v1:");

    // `defaults` outlives the opt-in.
    explicit InboxPreDraftOptIn(UserDefaults& defaults) : m_defaults(defaults) {}

    // False when nothing is stored. An owner that is not 64 lower-case
    // hexadecimal digits never names a key: it is never allowed, and
    // `allow` and `revoke` store nothing for it.
    bool allowed(const QString& owner) const;
    void allow(const QString& owner);
    // Stores false (the key stays).
    void revoke(const QString& owner);

    // The prefix, then the stored token or "initial".
    QString contextRevision() const;
    // Stores a new random token and returns the new revision.
    QString invalidateContext();

private:
    UserDefaults& m_defaults;
};

} // namespace scrivla
