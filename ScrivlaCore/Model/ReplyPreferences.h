#pragma once
// The user's reply settings as one value, and the directions that tone,
// length and the automatic style give every generation request.

#include "QuickReplyAction.h"
#include "ReplyLength.h"
#include "ReplyTone.h"

#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

struct ReplyPreferences {
    static constexpr qint64 maximumWelcomeStep = 7;
    static constexpr qsizetype maximumNativeLanguages = 20;

    // Fields in storage order; an absent optional is left out when stored.
    ReplyTone tone = ReplyTone::personal;
    // The one-time move of the tone from `balanced` to `personal` is done.
    std::optional<bool> personalDefaultApplied = true;
    ReplyLength length = ReplyLength::adaptive;
    std::optional<bool> automaticQuickReplyStyle;
    HistoryWindow historyWindow = HistoryWindow::sixMonths;
    bool moreCare = false;
    // Kept and stored only: saved context is always matched automatically.
    std::optional<bool> automaticContext = true;
    std::optional<bool> autoOpenMailReplies = true;   // absent counts as true
    std::optional<bool> autoDraftOnReply = false;     // absent counts as false
    std::optional<bool> autoDraftOnShortcut = false;  // absent counts as false
    std::optional<bool> automaticMailInsertion = true;
    std::optional<QStringList> nativeLanguageCodes;
    std::optional<QList<QuickReplyAction>> quickReplyActions;
    qint64 welcomeStep = 0;
    bool welcomeCompleted = false;

    bool usesAutomaticQuickReplyStyle() const { return automaticQuickReplyStyle.value_or(false); }
    bool insertsRepliesDirectly() const { return automaticMailInsertion.value_or(true); }
    bool usesAutomaticContext() const { return true; }
    // The first is the translation default.
    QStringList nativeLanguages() const { return nativeLanguageCodes.value_or(QStringList()); }
    // One action per default intent, in the defaults' order: the first valid
    // stored action of that intent, else the default.
    QList<QuickReplyAction> quickActions() const;

    bool isValid() const;

    // Only codes offered for translation are added, once, up to the maximum.
    void addNativeLanguage(const QString& code);
    void removeNativeLanguage(const QString& code);
    // Moves a listed code to the front.
    void setTranslationDefault(const QString& code);

    // Drafting on reply is never left on while opening on reply is off.
    void setAutoOpenMailReplies(bool on);
    void setAutoDraftOnReply(bool on);

    // The directions that the settings alone produce.
    static QString defaultDirections(ReplyTone tone, ReplyLength length, bool automaticStyle);
    // The directions of one request: the default directions, then the
    // trimmed note after "\n\nFor this reply: " unless it is blank.
    static QString directions(const QString& note, ReplyTone tone, ReplyLength length, bool automaticStyle);
    // The room left for the note within a request's directions bound.
    static qsizetype directionsLimit(ReplyTone tone, ReplyLength length, bool automaticStyle);

    json::Json toJson() const;
    static ReplyPreferences fromJson(const json::Json& value);

    bool operator==(const ReplyPreferences&) const = default;
};

} // namespace scrivla
