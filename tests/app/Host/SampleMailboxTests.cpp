#include "Scrivla/Host/SampleMailbox.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Learning/LearnedStyle.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using scrivla::SampleMailbox;
using scrivla::platform::SimulatedMail;

namespace {

TEST(SampleMailbox, TheShippedMailboxFillsMail)
{
    scrivla::test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    EXPECT_EQ(SampleMailbox::load(mail, SampleMailbox::shipped()), std::nullopt);
    ASSERT_EQ(mail.accounts().size(), 2U);
    std::set<QString> accountIDs;
    for (const auto& [id, mailbox] : mail.mailboxes())
        accountIDs.insert(mailbox.accountID);
    EXPECT_EQ(accountIDs.size(), 2U) << "every mailbox belongs to one of the two accounts";

    // A viewer on the first inbox lists its messages and a reply quotes them.
    mail.launch(true);
    const auto viewer = mail.openViewer({mail.mailboxes().front().first, {}});
    const auto listed = mail.listedMessages(viewer.window);
    ASSERT_FALSE(listed.empty());
    mail.selectMessages(viewer.window, {listed.front()});
    EXPECT_EQ(mail.text(viewer.messageBody), mail.message(listed.front())->body);
    ASSERT_TRUE(mail.pressMenuItem(mail.menuItem(QStringLiteral("Reply"))));
    const auto reply = mail.composeWindow(mail.focusedWindow());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(mail.text(reply->subject).startsWith(QStringLiteral("Re: ")));
}

TEST(SampleMailbox, TheFirstAccountHasSentMailToLearnFrom)
{
    scrivla::test::SimulatedMailWorld world;
    const QDateTime start = world.clock.now();
    ASSERT_EQ(SampleMailbox::load(*world.mail, SampleMailbox::shipped(), start), std::nullopt);
    scrivla::AppleMailHistorySource source(world.mail);
    const auto folders = scrivla::test::runTask(source.folders());
    const SimulatedMail::Account& account = world.mail->accounts().front();
    const auto sent = std::ranges::find_if(folders, [&](const scrivla::MailFolder& folder) {
        return folder.accountID == account.id && folder.path == std::vector{QStringLiteral("Sent")};
    });
    ASSERT_NE(sent, folders.end());
    const int total = scrivla::test::runTask(source.messageCount(*sent));
    ASSERT_GE(total, 8);
    // Every sent mail of the last month, from the account's own address, and
    // enough of them teach a style.
    const scrivla::platform::IcuWordTokenizer words;
    const scrivla::platform::IcuSentenceTokenizer sentences;
    const scrivla::platform::Cld2LanguageRecognizer recognizer;
    std::vector<scrivla::StyleObservation> observations;
    std::size_t read = 0;
    for (int first = 1; first <= total; first += 12) {
        const auto batch = scrivla::test::runTask(source.toneSamples(
            *sent, first, std::min(12, total - first + 1), total, start.addMonths(-1), start, {}));
        for (const scrivla::SentMailSample& sample : batch.samples) {
            EXPECT_TRUE(sample.sender.contains(account.user.address)) << sample.sender.toStdString();
            EXPECT_FALSE(sample.recipients.empty());
            ++read;
            if (auto observation = scrivla::StyleObservation::analyze(sample, *sent, scrivla::HistoryWindow::month,
                                                                      start, {words, sentences, recognizer}))
                observations.push_back(*observation);
        }
    }
    EXPECT_GE(read, 8u);
    EXPECT_TRUE(scrivla::LearnedStyle(observations).ready()) << observations.size();
}

TEST(SampleMailbox, ADamagedFileGivesItsErrorAndAnEmptyMail)
{
    const QByteArray damaged[] = {
        QByteArray("{\"accounts\": [{\"id\": "),
        // The second account lacks its user: nothing of the first is filed either.
        QByteArray(R"({"accounts": [
            {"id": "6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B", "name": "A", "user": {"address": "a@example.com"},
             "mailboxes": [{"name": "Inbox", "messages": []}]},
            {"id": "A2B3C4D5-E6F7-4819-9A0B-1C2D3E4F5A6B", "name": "B", "mailboxes": []}]})"),
        QByteArray(R"({"accounts": [{"id": "not a uuid", "name": "A", "user": {"address": "a@example.com"},
                                       "mailboxes": []}]})"),
    };
    for (const QByteArray& bytes : damaged) {
        scrivla::test::SimulatedMailWorld world;
        const auto error = SampleMailbox::load(*world.mail, bytes);
        ASSERT_TRUE(error) << bytes.toStdString();
        EXPECT_FALSE(error->isEmpty());
        EXPECT_TRUE(world.mail->accounts().empty());
        EXPECT_TRUE(world.mail->mailboxes().empty());
    }
}

} // namespace
