#pragma once
// One of the user's quick answers: an intent, the button title and the user's
// own instruction for it.

#include "QuickReplyIntent.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>

namespace scrivla {

class QuickReplyAction {
public:
    QuickReplyAction(QuickReplyIntent intent, QString title, QString instructions);

    // The stored name of the intent.
    QString id() const { return rawValue(m_intent); }
    QuickReplyIntent intent() const { return m_intent; }
    const QString& title() const { return m_title; }
    const QString& instructions() const { return m_instructions; }
    void setTitle(const QString& title) { m_title = title; }
    void setInstructions(const QString& instructions) { m_instructions = instructions; }

    // Not `automatic`; a title that is not blank, shorter than 19 UTF-16
    // units and on one line; instructions within `instructionLimit()`.
    bool valid() const;

    // The user's instruction (trimmed) with the composing suffix when a reply
    // is being composed, or the intent's own directions when it is blank.
    QString directions(bool composingReply) const;

    // What begins the directions of a saved instruction; verification takes
    // it away again to see the user's own words.
    static const QString& savedInstructionPrefix();

    // Confirm, Decline and Ask Details, with empty instructions.
    static QList<QuickReplyAction> defaults();
    // The longest instructions that fit the directions of every tone and
    // length, at most 300 UTF-16 units.
    static qsizetype instructionLimit();

    json::Json toJson() const;
    static QuickReplyAction fromJson(const json::Json& value);

    bool operator==(const QuickReplyAction&) const = default;

private:
    QuickReplyIntent m_intent;
    QString m_title;
    QString m_instructions;
};

} // namespace scrivla
