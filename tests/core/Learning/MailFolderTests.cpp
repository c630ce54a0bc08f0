/*
 * Pins down how a mail folder gets its identifier, title and JSON form, and which dates a history
 * window covers. Identifiers are compared as exact strings because they have to tell folders
 * apart, and window dates use the Berlin zone so that its change to summer time comes into play.
 */
#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Learning/MailFolder.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin);
}

} // namespace

TEST(MailFolder, IdentityAndTitle)
{
    struct Case {
        QString accountID;
        std::vector<QString> path;
        QString id;
        QString title;
    };
    // In an identifier each part follows its length and a colon, so `A1` and `Sent` give `2:A1`
    // and `4:Sent`, run together. Lengths count UTF-8 bytes: `Envoyés` has seven letters but is
    // written with 8.
    const Case cases[] = {
        {s("A1"), {s("Sent")}, s("2:A14:Sent"), s("Work · Sent")},
        {s("A:1"), {s("B")}, s("3:A:11:B"), s("Work · B")},
        {s("A"), {s(":1B")}, s("1:A3::1B"), s("Work · :1B")},
        {s("A1"), {s("Gesendete Objekte")}, s("2:A117:Gesendete Objekte"), s("Work · Gesendete Objekte")},
        {s("A1"), {s("Envoyés")}, s("2:A18:Envoyés"), s("Work · Envoyés")},
        {s("A1"), {}, s("2:A1"), s("Work · ")},
        {s("A1"), {s("Archive"), s("9")}, s("2:A17:Archive1:9"), s("Work · Archive / 9")},
    };
    for (const Case& c : cases) {
        const MailFolder folder{c.accountID, s("Work"), {s("a@example.com")}, c.path};
        EXPECT_EQ(folder.id(), c.id);
        EXPECT_EQ(folder.title(), c.title);
    }
    // Plain joining would turn both into `A:1B`; the lengths keep them apart.
    EXPECT_NE((MailFolder{s("A:1"), {}, {}, {s("B")}}).id(), (MailFolder{s("A"), {}, {}, {s(":1B")}}).id());

    const MailFolder one{s("A1"), s("Work"), {s("a@example.com")}, {s("Sent")}};
    MailFolder other = one;
    // Addresses count for equality but not for the identifier, so a folder keeps its id when they
    // change.
    other.addresses = {s("b@example.com")};
    EXPECT_EQ(one.id(), other.id());
    EXPECT_EQ(one.title(), other.title());
    EXPECT_NE(one, other);
}

TEST(MailFolder, CodedForm)
{
    const MailFolder folder{s("A1"), s("Work"), {s("a@example.com"), s("b@example.com")}, {s("Sent"), s("2026")}};
    const json::Json coded = json::encode(folder);
    EXPECT_EQ(json::serialize(coded),
              QByteArray(R"({"accountID":"A1","accountName":"Work","addresses":["a@example.com","b@example.com"],)"
                         R"("path":["Sent","2026"]})"));
    EXPECT_EQ(json::decode<MailFolder>(coded), folder);
    for (const char* key : {"accountID", "accountName", "addresses", "path"}) {
        json::Json without = coded;
        without.erase(key);
        EXPECT_THROW(json::decode<MailFolder>(without), json::JsonError) << key;
    }
}

TEST(HistoryWindow, CutoffAndContains)
{
    EXPECT_EQ(json::decode<HistoryWindow>(json::Json(12)), HistoryWindow::year);
    // Windows are stored as their number of months; 12 is a known one, 24 is not and must be
    // refused.
    EXPECT_THROW(json::decode<HistoryWindow>(json::Json(24)), json::JsonError);
    EXPECT_EQ(id(HistoryWindow::sixMonths), 6);

    // Month arithmetic clamps to the end of February, at the same time of day.
    EXPECT_EQ(cutoff(HistoryWindow::month, at(2026, 3, 31, 14, 15, 16), berlin), at(2026, 2, 28, 14, 15, 16));
    // Across the change to summer time the wall-clock time stays.
    EXPECT_EQ(cutoff(HistoryWindow::month, at(2026, 4, 15, 9, 0, 0), berlin), at(2026, 3, 15, 9, 0, 0));
    // Three years back from a leap day lands in a year without one, so the day falls to the 28th.
    EXPECT_EQ(cutoff(HistoryWindow::threeYears, at(2028, 2, 29, 12, 0, 0), berlin), at(2025, 2, 28, 12, 0, 0));

    const QDateTime now = at(2026, 9, 10, 8, 30, 0);
    const QDateTime sixBefore = at(2026, 3, 10, 8, 30, 0); // winter time: another UTC offset than now
    // Both ends belong to the window, the cutoff and the present moment; one second beyond either
    // is outside.
    EXPECT_TRUE(contains(HistoryWindow::sixMonths, sixBefore, now, berlin));
    EXPECT_FALSE(contains(HistoryWindow::sixMonths, sixBefore.addSecs(-1), now, berlin));
    EXPECT_TRUE(contains(HistoryWindow::sixMonths, now, now, berlin));
    EXPECT_FALSE(contains(HistoryWindow::sixMonths, now.addSecs(1), now, berlin));
}
