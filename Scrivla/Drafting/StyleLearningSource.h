#pragma once
// What a drafting model reads of style learning: the user's switches, the
// local profile's protection (absent while it is locked), the learned scans
// ready for use, the Mail accounts with their names and their own addresses,
// and reply-choice learning. The learning store implements it; a model given
// none works as with learning off and locked: no scans, no keys, no
// examples, nothing remembered.

#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/ReplyChoicePreference.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace scrivla {

class StyleLearningSource : public QObject {
    Q_OBJECT

public:
    // One learned writing profile usable now.
    struct ReadyScan {
        QString accountID; // the Mail account it was learned from
        QString label;     // the account's name in the reply options
        LearningCheckpoint scan;

        bool operator==(const ReadyScan&) const = default;
    };

    // One Mail account known to learning: its id and display name.
    struct Account {
        QString id;
        QString name;

        bool operator==(const Account&) const = default;
    };

    using QObject::QObject;

    virtual bool useStyle() const = 0;
    virtual bool keepExamples() const = 0;
    virtual bool shareExamples() const = 0;
    // Loading, learning or saving runs.
    virtual bool isBusy() const = 0;
    // None while the local writing profile is locked.
    virtual const LearningProtection* protection() const = 0;
    // In the store's fixed order.
    virtual QList<ReadyScan> readyScans(const QDateTime& now) const = 0;
    // The accounts of the learning plans, in plan order.
    virtual QList<Account> accounts() const = 0;
    // The accounts' own e-mail addresses, in plan order.
    virtual QStringList ownAddresses() const = 0;
    // None when reply-choice learning cannot key this situation now.
    virtual std::optional<QString> replyChoiceKey(const std::optional<QString>& owner, const QString& scope,
                                                  const QString& situation) const = 0;
    virtual std::optional<ReplyChoicePreference> replyChoicePreference(const std::optional<QString>& key) const = 0;
    // The user took `variant` of the pair presented as `event` in the
    // situation `key`; a second report of one event counts nothing. False
    // when the store refused the report (locked, loading, learning off):
    // nothing was counted, and a later report of the pair may count.
    virtual bool observeReplyChoice(const std::optional<QString>& key, ReplyVariant variant, const QUuid& event) = 0;
    // The user took `variant` of that pair after all, where `earlier` was
    // reported before: the pair counts once, for `variant`. False when
    // refused, as above: `earlier` still counts.
    virtual bool reviseReplyChoice(const std::optional<QString>& key, ReplyVariant earlier, ReplyVariant variant,
                                   const QUuid& event) = 0;
    // Keeps the program's own replies out of what style learning learns from.
    virtual void rememberGenerated(const QList<DraftSuggestion>& suggestions, const QString& accountID) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
