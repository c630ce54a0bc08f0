/*
 * Checks when a stored pre-draft may be shown as ready, offered as fact-checked or matched to a
 * message, and which of its fields JSON requires. Most tests start from checkedReply(), which
 * passes every condition, and spoil one thing at a time. Its reports are bound to the suggestions
 * by a digest of the exact text, and the reply is bound to its message by a digest of the message
 * context. A change on either side therefore breaks the link.
 */
#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/PreDraft/InboxPreDraft.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

// Two calls with the same arguments give messages with equal content, so a reply made from one
// matches the other. The id and the body can be varied to break that match.
SelectedMailMessage message(std::optional<qint64> id = 42, QString body = u"Could you send it?"_s)
{
    return SelectedMailMessage(u"Invoice"_s, u"Bob <bob@example.com>"_s, std::move(body), u"acc"_s, {}, id);
}

// One supported claim, no warnings and a digest of exactly this text: a report that lets its
// suggestion through. Changing the text later makes the digest stale.
ReplyVerificationReport reportFor(const QString& text)
{
    ReplyVerificationReport report;
    report.textDigest = InboxPreDraftPolicy::digest(text);
    report.checkedAt = created;
    ReplyVerificationReport::Claim claim;
    claim.id = 1;
    claim.sentence = text;
    claim.verdict = ReplyVerificationReport::Verdict::supported;
    report.claims = {claim};
    return report;
}

// The reports must stand in the order of the suggestions, since each is checked against the text
// at its own place.
InboxPreDraft checkedReply()
{
    const QList<DraftSuggestion> suggestions{{DraftSuggestion::naturalLabel, u"Sure, attached."_s},
                                             {DraftSuggestion::alternativeLabel, u"Here it is."_s}};
    InboxPreDraft reply = InboxPreDraft::make(QUuid::createUuid(), message(), suggestions, created, u"conv"_s, std::nullopt);
    reply.verificationReports = QList<ReplyVerificationReport>{reportFor(suggestions[0].text), reportFor(suggestions[1].text)};
    return reply;
}

} // namespace

TEST(InboxPreDraft, MadeFromAMessage)
{
    const InboxPreDraft reply = checkedReply();
    EXPECT_EQ(reply.messageID, 42);
    EXPECT_EQ(reply.accountID, u"acc"_s);
    EXPECT_EQ(reply.contextDigest, InboxPreDraftPolicy::digest(message().context()));
    // A message without an id is stored with the id 0.
    EXPECT_EQ(InboxPreDraft::make({}, message(std::nullopt), {}, created, {}, {}).messageID, 0);
    EXPECT_TRUE(reply.isUsable());
    EXPECT_EQ(reply.displayStatus(), PreDraftStatus::ready);
}

// One flaw in one report withholds both suggestions, because the result is either the whole list
// or nothing. An edits map that is present but empty counts as no edit.
TEST(InboxPreDraft, FactCheckedSuggestionsAreAllOrNothing)
{
    using R = InboxPreDraft;
    struct Row {
        const char* name;
        std::function<void(R&)> change;
        bool given;
    };
    // The digest row adds a space to the trimmed text, so its digest differs from that of the
    // suggestion; surrounding spaces are part of what was checked. A contradicted claim blocks the
    // result even when it is marked as removed. Empty lists agree in length but still give
    // nothing.
    const std::vector<Row> rows{
        {"no status", [](R&) {}, true},
        {"ready", [](R& r) { r.status = PreDraftStatus::ready; }, true},
        {"needs information", [](R& r) { r.status = PreDraftStatus::needsInformation; }, false},
        {"outdated", [](R& r) { r.status = PreDraftStatus::outdated; }, false},
        {"empty edits map", [](R& r) { r.userEdits = std::map<QString, QString>{}; }, true},
        {"an edit", [](R& r) { r.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine"_s}}; }, false},
        {"no reports", [](R& r) { r.verificationReports.reset(); }, false},
        {"one report for two", [](R& r) { r.verificationReports->removeLast(); }, false},
        {"digest of a trimmed text",
         [](R& r) { (*r.verificationReports)[1].textDigest = InboxPreDraftPolicy::digest(r.suggestions[1].text.trimmed() + u" "_s); }, false},
        {"an unverifiable claim",
         [](R& r) { (*r.verificationReports)[0].claims[0].verdict = ReplyVerificationReport::Verdict::unverifiable; }, false},
        {"removed but unsupported claim",
         [](R& r) { auto& c = (*r.verificationReports)[0].claims[0]; c.verdict = ReplyVerificationReport::Verdict::contradicted; c.removed = true; }, false},
        {"a context warning", [](R& r) { (*r.verificationReports)[1].contextWarnings = {u"Old"_s}; }, false},
        {"limited coverage", [](R& r) { (*r.verificationReports)[1].coverageLimited = true; }, false},
        {"empty lists", [](R& r) { r.suggestions.clear(); r.verificationReports = QList<ReplyVerificationReport>{}; }, false},
    };
    for (const Row& row : rows) {
        InboxPreDraft reply = checkedReply();
        row.change(reply);
        const auto checked = reply.factCheckedSuggestions();
        EXPECT_EQ(checked.has_value(), row.given) << row.name;
        if (checked) {
            EXPECT_EQ(*checked, reply.suggestions) << row.name;
        }
    }
}

TEST(InboxPreDraft, MatchesTheSameMessageWithinADay)
{
    struct Row {
        const char* name;
        qint64 secondsAfterCreation;
        SelectedMailMessage message;
        std::optional<PreDraftStatus> status;
        bool matches;
    };
    // A reply matches from the moment of its creation until just before 24 hours: 86,340 seconds
    // is a minute short and passes, while 86,400 fails. An extra "!" in the body changes the
    // context digest, so the reply no longer belongs to the message.
    const std::vector<Row> rows{
        {"23 h 59 min", 86'340, message(), std::nullopt, true},
        {"exactly 24 h", 86'400, message(), std::nullopt, false},
        {"a second in the future", -1, message(), std::nullopt, false},
        {"needs information", 10, message(), PreDraftStatus::needsInformation, true},
        {"failed", 10, message(), PreDraftStatus::failed, false},
        {"another Mail id", 10, message(43), std::nullopt, false},
        {"no Mail id", 10, message(std::nullopt), std::nullopt, false},
        {"a character more in the body", 10, message(42, u"Could you send it?!"_s), std::nullopt, false},
    };
    for (const Row& row : rows) {
        InboxPreDraft reply = checkedReply();
        reply.status = row.status;
        EXPECT_EQ(reply.matches(row.message, created.addSecs(row.secondsAfterCreation)), row.matches) << row.name;
    }
    // Made from a message without an id: only a message whose id is 0.
    const InboxPreDraft idless = InboxPreDraft::make({}, message(std::nullopt), {}, created, {}, {});
    // The stored id is 0 while the message has none, and the two are not treated as equal. Age is
    // not the reason, since the same instant passes on the next line.
    EXPECT_FALSE(idless.matches(message(std::nullopt), created));
    EXPECT_TRUE(idless.matches(message(0), created));
}

TEST(InboxPreDraft, JsonRequiresTheFirstEightKeys)
{
    InboxPreDraft reply = checkedReply();
    reply.status = PreDraftStatus::needsInformation;
    reply.sourceThreadKeys = QSet<QString>{u"a"_s, u"b"_s};
    reply.sourceReceivedAt = created.addSecs(-5);
    reply.userEdits = std::map<QString, QString>{{u"1"_s, u"Edited"_s}};
    // A present but empty list is written, unlike an unset optional such as replyContext, which is
    // left out. The round trip has to keep the two apart.
    reply.contextIssues = QList<SmartReplyContext::Issue>{};
    const json::Json written = json::encode(reply);
    EXPECT_EQ(json::decode<InboxPreDraft>(written), reply);
    EXPECT_FALSE(written.contains("replyContext"));
    EXPECT_TRUE(written.contains("contextIssues"));

    for (const char* key : {"id", "accountID", "messageID", "subject", "sender", "contextDigest", "suggestions",
                            "createdAt"}) {
        // Starts again from the full form each time, so exactly one key is absent.
        json::Json missing = written;
        missing.erase(key);
        EXPECT_THROW(json::decode<InboxPreDraft>(missing), json::JsonError) << key;
    }
    // Without these keys the object must still be readable, with the fields unset instead of
    // filled with defaults.
    json::Json optionalOnly = written;
    for (const char* key : {"conversationKey", "verificationReports", "status", "sourceThreadKeys", "userEdits"})
        optionalOnly.erase(key);
    const auto read = json::decode<InboxPreDraft>(optionalOnly);
    EXPECT_FALSE(read.status);
    EXPECT_FALSE(read.userEdits);
}
