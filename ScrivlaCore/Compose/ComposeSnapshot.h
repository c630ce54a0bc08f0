#pragma once
// What is known of one Mail compose editor at one moment. A reply keeps the
// snapshot it was made for and is inserted only while a fresh one still
// matches it.

#include "ComposeKind.h"
#include "TextSelection.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace scrivla {

struct ComposeSnapshot {
    // One compose window while the detector tracks it.
    QUuid sessionID;
    qint32 processID = 0;
    // Digest of the draft's header fields and body: any edit changes it.
    QString revision;
    ComposeKind kind = ComposeKind::unknown;
    // The sending account as shown in the From field.
    std::optional<QString> account;
    // Absent when the caret cannot be read.
    std::optional<TextSelection> selection;
    qint64 bodyUTF16Length = 0;
    bool bodyFocused = false;
    bool selectedTextWritable = false;
    // Safe insertion has been verified for this editor.
    bool preservationVerified = false;
    bool hasModalSheet = false;

    // Every field; the account compares as text (canonically equivalent
    // spellings are equal).
    bool operator==(const ComposeSnapshot& other) const;
};

} // namespace scrivla
