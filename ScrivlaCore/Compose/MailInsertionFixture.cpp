/*
 * Holds the fixed texts of a test draft and assembles the AppleScript that creates it. These
 * objects are initialised in the order they are defined, so the subject and recipient must stay
 * above the script built from them.
 */
#include "MailInsertionFixture.h"

#include "Platform/Scripting/Scripting.h"

#include <QStringList>

namespace scrivla::MailInsertionFixture {

using platform::appleScriptStringLiteral;

const QString subject = QString::fromUtf8("Scrivla insertion check — DO NOT SEND");
const QString marker = QStringLiteral("SCRIVLA INSERTION FIXTURE");
const QString testRecipient = QStringLiteral("scrivla-insertion-check@example.invalid");
const QString testLinkURL = QStringLiteral("https://scrivla-test.invalid/scrivla-test");

// The two inserted texts get their quotation marks from appleScriptStringLiteral; the pieces
// around them supply none.
const QString createScript = QStringList{
    QStringLiteral("tell application \"Mail\""),
    QStringLiteral("    set testDraft to make new outgoing message with properties {subject:")
        + appleScriptStringLiteral(subject) + QStringLiteral(", visible:true}"),
    QStringLiteral("    tell testDraft"),
    QStringLiteral("        make new to recipient at end of to recipients with properties {address:")
        + appleScriptStringLiteral(testRecipient) + QStringLiteral("}"),
    QStringLiteral("    end tell"),
    QStringLiteral("    activate"),
    QStringLiteral("end tell"),
}.join(QLatin1Char('\n'));

// The emoji alone takes 7 UTF-16 units, three surrogate pairs and a joiner, so QString lengths
// exceed the visible characters.
const QString pasteTestText = QString::fromUtf8("Scrivla native paste test — Grüße, Děkuji, 👩🏽‍💻\n\n");

} // namespace scrivla::MailInsertionFixture
