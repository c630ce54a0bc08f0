/*
 * Tests that what SmartContextEngine keeps between requests saves work without changing results.
 * LibraryMaker draws documents and requests from one seeded random stream, outcome turns a
 * retrieval or its error into bytes, and those bytes are compared between a reused engine and a
 * fresh one. Other tests look at the cache itself, by counting word look-ups or by checking that a
 * kept string is the same buffer as before. Since the draws come from one stream, their order
 * matters: one extra draw changes what follows it, and with it the digest that is checked at the
 * end of the long comparison.
 */
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/LanguageFakes.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using E = SmartContextEngine;
using Request = ReplyContextPreparer::Request;

// Requests and document dates are both measured from this fixed moment, so the age of a document
// does not depend on the day the test runs.
const QDateTime now = QDateTime(QDate(2024, 4, 10), QTime(12, 0), QTimeZone::utc());

// A library of every shape the engine reads: manuals in several languages,
// price lists with labelled fields, shipment tables, order lists, and
// captures of each kind; drawn from a fixed seed, so the same every run.
class LibraryMaker {
public:
    // The documents are made in number order, and each takes its draws from where the one before
    // it stopped. A library of another size therefore also changes the requests drawn after it.
    QList<ReferenceDocument> library(int count)
    {
        QList<ReferenceDocument> documents;
        for (int number = 0; number < count; ++number)
            documents.append(document(number));
        return documents;
    }

    // The id is derived from the number alone, so the same number has the same id in each run. The
    // import date lies less than 200 days before now. About three documents in four are shared
    // across accounts; the others are allowed for just one of the two accounts.
    ReferenceDocument document(int number)
    {
        const QUuid id = QUuid::createUuidV5(QUuid(), QString::number(number));
        const QDateTime saved = now.addSecs(-qint64(pick(200 * 86'400)));
        ReferenceDocument made(id, u"Document %1"_s.arg(number), QString(), saved, pick(3) == 0);
        made.sharedAcrossAccounts = pick(4) != 0;
        if (!*made.sharedAcrossAccounts)
            made.allowedAccountIDs = std::set<QString>{pick(2) == 0 ? u"account-a"_s : u"account-b"_s};
        // The last digit of the number picks the shape, and 7, 8 and 9 are captures. In a library
        // of 300 that makes 90 captures and 30 documents of each other shape.
        switch (number % 10) {
        case 0: made.text = manual(u"en"_s, 12); break;
        case 1: made.text = manual(u"de"_s, 4); break;
        case 2: made.text = manual(u"fr"_s, 3); break;
        case 3: made.text = priceList(); break;
        case 4: made.text = shipmentTable(number); break;
        case 5: made.text = orderList(); break;
        case 6: made.text = manual(u"cs"_s, 3) + u"\nValid until: 2024-0%1-15"_s.arg(1 + pick(9)); break;
        default: {
            static const CaptureKind kinds[] = {CaptureKind::shipment, CaptureKind::order, CaptureKind::invoice,
                                                CaptureKind::technical, CaptureKind::correspondence, CaptureKind::general};
            made.captureKind = kinds[pick(6)];
            made.text = captureText(*made.captureKind, number);
            made.usedOCR = true;
            break;
        }
        }
        return made;
    }

    // The documents must not be empty, because a manual selection draws from them by index. The
    // draws decide the question, the mail headers, the account, the recipient, the selection and
    // the retention policy, so a run of requests mixes these freely.
    Request request(const QList<ReferenceDocument>& documents)
    {
        static const QString questions[] = {
            u"Is the adapter covered by the warranty, and what voltage does it need?"_s,
            u"Where is my parcel? Tracking 00340434%1."_s,
            u"Bitte um Rechnung %1 und die Lieferung, wann kommt sie an?"_s,
            u"What is the price of the cable and is it in stock?"_s,
            u"Order %1: can I still return it for a refund?"_s,
            u"Quelle est la garantie de l’adaptateur ? Commande %1."_s,
            u"How do I mount the bracket? Installation steps please."_s,
            u"Die Spannung des Netzteils? Záruka?"_s,
        };
        const int kind = pick(8);
        // An order number is drawn only if the question has a place for it, so the number of draws
        // differs from one question to another.
        const QString question = questions[kind].contains(u"%1"_s) ? questions[kind].arg(orderNumber()) : questions[kind];
        QString message = u"Hello,\n"_s + question + u"\nThanks, Anna Berg"_s;
        if (pick(3) == 0)
            message = u"Subject: Re: order "_s + orderNumber() + u"\nFrom: Anna Berg <anna@example.com>\n\n"_s + message;
        TestClock clock;
        Request made(message, pick(2) == 0 ? u"Offer a replacement."_s : QString(), documents, clock);
        // Replaces the time that came from the clock, so that the request and the dates of the
        // library share the same present.
        made.now = now;
        made.accountID = pick(3) == 0 ? u"account-b"_s : u"account-a"_s;
        made.recipient = pick(2) == 0 ? u"Anna Berg <anna@example.com>"_s : u"buyer%1@example.org"_s.arg(pick(40));
        made.fullText = pick(5) == 0;
        // One request in four has a manual selection. Three draws go into a set, so the same
        // document may come up twice and leave fewer than three ids.
        if (pick(4) == 0) {
            for (int chosen = 0; chosen < 3; ++chosen)
                made.selection.insert(documents[pick(int(documents.size()))].id);
            made.automaticDocuments = pick(2) == 0;
        }
        if (pick(4) == 0)
            made.retention = LibraryRetentionPolicy{LibraryStorageDuration::thirtyDays, now.addDays(-120)};
        return made;
    }

    // Gives a number from 0 to below - 1; below has to be positive, since it is the divisor. The
    // remainder is used in place of a standard distribution because distributions may give
    // different numbers in different standard libraries, and the digest needs the same ones.
    int pick(int below) { return int(m_random() % quint32(below)); }

private:
    // There are just 60 possible numbers, 100000 to 100059. Mails, order lists and captures draw
    // from the same range, so a mail often names an order that the library really has.
    QString orderNumber() { return QString::number(100'000 + pick(60)); }

    // The language must be one of the four keys, since at throws for another one. Each paragraph
    // has 24 words, about one in nine followed by a number. About one paragraph in four ends with
    // a voltage line of 100, 110 or 120 V, so that manuals disagree on a labelled field.
    QString manual(const QString& language, int paragraphs)
    {
        static const std::map<QString, QStringList> words{
            {u"en"_s, {u"adapter"_s, u"warranty"_s, u"voltage"_s, u"cable"_s, u"install"_s, u"the"_s, u"device"_s,
                       u"supported"_s, u"bracket"_s, u"refund"_s, u"delivery"_s, u"price"_s, u"stock"_s, u"is"_s}},
            {u"de"_s, {u"Netzteil"_s, u"Spannung"_s, u"Garantie"_s, u"Lieferung"_s, u"Rückgabe"_s, u"für"_s,
                       u"Gerät"_s, u"Straße"_s, u"Größe"_s, u"Montage"_s, u"verfügbar"_s}},
            {u"fr"_s, {u"adaptateur"_s, u"garantie"_s, u"tension"_s, u"livraison"_s, u"pièce"_s, u"câble"_s,
                       u"remboursement"_s, u"élément"_s, u"être"_s}},
            {u"cs"_s, {u"záruka"_s, u"napětí"_s, u"doručení"_s, u"příslušenství"_s, u"kabel"_s, u"cena"_s}},
        };
        const QStringList& list = words.at(language);
        QString text;
        for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
            for (int word = 0; word < 24; ++word)
                text += list[pick(int(list.size()))] + (pick(9) == 0 ? u" %1 "_s.arg(pick(500)) : u" "_s);
            text += u".\n"_s;
            if (pick(4) == 0)
                text += u"Voltage: %1 V\n"_s.arg(100 + pick(3) * 10);
        }
        return text;
    }

    QString priceList()
    {
        QString text = u"Price list\n"_s;
        for (int row = 0; row < 6; ++row)
            text += u"Price: %1 EUR\nWarranty: %2 years\nDelivery: %3 days\n"_s.arg(9 + pick(50)).arg(1 + pick(3)).arg(pick(9));
        return text;
    }

    // Each table starts 20 numbers after that of the document before it and has 8 rows, so no two
    // tables share a number. Shipment captures add only their document number, so they can meet a
    // table: row 7 of document 4 is 10,000,000 + 80 + 7, the number that a shipment capture made
    // as document 87 carries.
    QString shipmentTable(int number)
    {
        QString table = u"Shipment number, Reference, Recipient\n"_s;
        for (int row = 0; row < 8; ++row)
            table += u"00340434%1, REF-%2, Customer %3\n"_s.arg(10'000'000 + number * 20 + row).arg(row).arg(pick(9));
        return table;
    }

    QString orderList()
    {
        QString text;
        // The bound is drawn anew at each check of the loop. Row 0 is certain, row 1 follows in
        // two cases of three, and a third row needs a 2 at its own check, so the list has one to
        // three orders. Drawing the bound once in advance would shift the random stream and change
        // the digest.
        for (int row = 0; row < 1 + pick(3); ++row)
            text += u"Order %1\nStatus: %2\n"_s.arg(orderNumber(), pick(2) == 0 ? u"shipped"_s : u"pending"_s);
        return text;
    }

    QString captureText(CaptureKind kind, int number)
    {
        switch (kind) {
        case CaptureKind::shipment:
            return u"[Shipment row 1]\nCarrier: Example Post\nTracking: 00340434%1\nRecipient: %2"_s.arg(10'000'000 + number)
                .arg(pick(2) == 0 ? u"Anna Berg"_s : u"Jan Novák"_s);
        case CaptureKind::order:
            return u"Order %1\nRecipient: anna@example.com\nStatus: shipped"_s.arg(orderNumber());
        case CaptureKind::invoice:
            return u"Invoice %1\nAmount: %2 EUR\nFor Anna Berg"_s.arg(orderNumber()).arg(pick(300));
        case CaptureKind::technical:
            return u"Adapter input voltage 100–240 V, warranty 2 years. Order %1"_s.arg(orderNumber());
        case CaptureKind::correspondence:
            return u"From: buyer%1@example.org\nWhere is my refund?"_s.arg(pick(40));
        case CaptureKind::general:
            return u"Shop page: cable price %1 EUR, in stock"_s.arg(pick(30));
        }
        return {};
    }

    // The one source of chance in the class. It moves on with each draw, so the library has to be
    // made before the requests, in the same order each time.
    std::mt19937 m_random{20240410};
};

// Everything a retrieval returns, as text; or the error it throws (a manual
// choice of an ambiguous shipment capture).
QByteArray outcome(E& engine, const Request& made);

// Only what is written here takes part in the comparisons, so a new field of the context goes
// unchecked until it is added. The two digests are joined into one value.
QByteArray serialized(const SmartReplyContext& context)
{
    const auto& analysis = context.analysis;
    const auto list = [](const TextSet& values) { return QList<QString>(values.begin(), values.end()); };
    return json::serialize(json::ObjectWriter()
                               .set("account", analysis.accountID)
                               .set("correspondent", analysis.correspondent)
                               .set("identifiers", list(analysis.identifiers))
                               .set("entities", list(analysis.entities))
                               .set("intents", list(analysis.intents))
                               .set("questions", analysis.questions)
                               .set("digests", analysis.conversationDigest + analysis.instructionsDigest)
                               .set("evidence", context.evidence)
                               .set("issues", context.issues)
                               .set("documents", context.documents)
                               .set("plan", context.plan)
                               .take());
}

// Counts the look-ups of each word.
class CountingEmbedding final : public platform::WordEmbedding {
public:
    // Each word has a vector, so no look-up ends in "unknown" and the count depends only on how
    // often the engine asks.
    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        ++lookups[word];
        return std::vector<double>{double(word.size()), 1.0};
    }
    // Mutable because vector is const in the interface but has to count.
    mutable std::map<QString, int> lookups;
};

// An error becomes text like a result does, so two engines also have to agree on when they fail
// and with which message.
QByteArray outcome(E& engine, const Request& made)
{
    try {
        return serialized(engine.retrieve(made, CancellationToken()));
    } catch (const std::exception& error) {
        return QByteArray("error: ") + error.what();
    }
}

} // namespace

TEST(SmartContextCaches, OnlyAChangedRevisionIsAnalysedAgain)
{
    // The word given here appears in one document and not in the mail. The number of its look-ups
    // is therefore the number of times that document was analysed.
    const auto document = [](int number, const QString& word) {
        ReferenceDocument made(QUuid::createUuidV5(QUuid(), QString::number(number)), u"Manual %1"_s.arg(number),
                               u"The adapter warranty covers the "_s + word + u" for two years."_s, now.addDays(-3), false);
        made.sharedAcrossAccounts = true;
        return made;
    };
    QList<ReferenceDocument> library{document(1, u"zeppelin"_s), document(2, u"hovercraft"_s)};
    const auto requestOver = [](const QList<ReferenceDocument>& documents) {
        TestClock clock;
        Request made(u"Is the adapter covered by the warranty?"_s, QString(), documents, clock);
        made.now = now;
        made.accountID = u"account-a"_s;
        return made;
    };
    const CountingEmbedding embedding;
    E engine(&embedding, nullptr);
    engine.retrieve(requestOver(library), CancellationToken());
    EXPECT_EQ(embedding.lookups[u"zeppelin"_s], 1);
    EXPECT_EQ(embedding.lookups[u"hovercraft"_s], 1);

    engine.retrieve(requestOver(library), CancellationToken());
    EXPECT_EQ(embedding.lookups[u"zeppelin"_s], 1);
    EXPECT_EQ(embedding.lookups[u"hovercraft"_s], 1);

    // Only the text changes; id, title and import date stay the same. The engine has to notice the
    // edit from the text, and the untouched first document must not be looked up again.
    library[1].text += u" Revised."_s;
    engine.retrieve(requestOver(library), CancellationToken());
    EXPECT_EQ(embedding.lookups[u"zeppelin"_s], 1);
    EXPECT_EQ(embedding.lookups[u"hovercraft"_s], 2);
}

// One engine reused over many requests (its caches warm, some documents
// edited between requests) gives exactly what a fresh engine gives each
// request, and exactly what the engine gave before it kept any analysis:
// the digest below was taken from that engine over this same library.
TEST(SmartContextCaches, ReusedEngineGivesExactlyTheResultsOfFreshOnes)
{
    LibraryMaker maker;
    QList<ReferenceDocument> library = maker.library(300);
    const test::FakeWordEmbedding embedding({{u"adapter"_s, {1, 0, 0}}, {u"warranty"_s, {0, 1, 0}},
                                              {u"voltage"_s, {0.5, 0.5, 0}}, {u"cable"_s, {0, 0, 1}},
                                              {u"garantie"_s, {0, 0.9, 0.1}}, {u"price"_s, {0.2, 0, 0.8}}});
    const test::FakeNameTagger tagger({{u"Anna Berg"_s, platform::TaggedName::Kind::personalName}});
    E reused(&embedding, &tagger);
    QByteArray all;
    // The edits fall in rounds 9, 19, 29, 39 and 49, before the request of that round is drawn.
    // They stay in the library, so later rounds meet documents whose kept analysis has been out of
    // date at least once.
    for (int round = 0; round < 50; ++round) {
        if (round % 10 == 9) {
            // A new revision of a few documents: renamed, retexted, re-dated.
            for (int edit = 0; edit < 5; ++edit) {
                // Taken by reference so that the edit reaches the library itself. The five draws
                // may hit the same document more than once, which then gains several lines.
                ReferenceDocument& document = library[maker.pick(int(library.size()))];
                document.text += u"\nRevised: order %1"_s.arg(100'000 + maker.pick(60));
                document.importedAt = document.importedAt.addSecs(1);
            }
        }
        const Request made = maker.request(library);
        // Built anew in each round, so it has nothing kept from earlier requests and shows what
        // the reused engine must return.
        E fresh(&embedding, &tagger);
        const QByteArray expected = outcome(fresh, made);
        EXPECT_EQ(outcome(reused, made), expected) << "request " << round;
        all += expected;
    }
    // Covers the 50 results in order. A change to the maker, to the draws or to the serialized
    // fields alters this value just as a change in the engine's results does.
    EXPECT_EQ(crypto::sha256Hex(all).toStdString(), "f2944ee73dae714b572d724a69502110b993c2cb2e61f7254f2206af0cbcdf0c");
}

// A capture's parcel is chosen again for each correspondent, from its
// current text: the kept layout and narrowing follow the mail and the
// revision, never an earlier request.
TEST(SmartContextCaches, CaptureNarrowingFollowsTheMailAndTheRevision)
{
    ReferenceDocument capture(QUuid::createUuidV5(QUuid(), u"capture"_s), u"Capture · Shipments"_s,
                              u"[Shipment row 1]\nTracking: 00340434111\nRecipient: Anna Berg\n[End shipment row]\n\n"
                              u"[Shipment row 2]\nTracking: 00340434222\nRecipient: Jan Novák\n[End shipment row]"_s,
                              now.addDays(-1), true);
    capture.captureKind = CaptureKind::shipment;
    capture.sharedAcrossAccounts = true;
    // The mail text is the same in each call, so only the recipient can decide between the two
    // parcels. If nothing was retrieved the result is empty, which fails the check for the kept
    // number instead of reading from an empty list.
    const auto keptText = [](E& engine, const ReferenceDocument& document, const QString& recipient) {
        TestClock clock;
        Request made(u"Hello,\nwhere is my parcel?"_s, QString(), {document}, clock);
        made.now = now;
        made.accountID = u"account-a"_s;
        made.recipient = recipient;
        const SmartReplyContext context = engine.retrieve(made, CancellationToken());
        return context.documents.isEmpty() ? QString() : context.documents.front().text;
    };
    const QString anna = u"Anna Berg <anna@example.com>"_s;
    const QString jan = u"Jan Novák <jan@example.com>"_s;

    E engine(nullptr, nullptr);
    const struct {
        QString recipient;
        QString kept;
        // Anna comes back in the third round, after Jan. An engine that simply repeated its last
        // choice would fail in the second round, and one that could not return to an earlier
        // correspondent would fail in the third.
        QString dropped;
    } rounds[] = {{anna, u"00340434111"_s, u"00340434222"_s},
                  {jan, u"00340434222"_s, u"00340434111"_s},
                  {anna, u"00340434111"_s, u"00340434222"_s}};
    for (const auto& [recipient, kept, dropped] : rounds) {
        const QString text = keptText(engine, capture, recipient);
        EXPECT_TRUE(text.contains(kept)) << text.toStdString();
        EXPECT_FALSE(text.contains(dropped)) << text.toStdString();
        E fresh(nullptr, nullptr);
        EXPECT_EQ(keptText(fresh, capture, recipient), text);
    }

    // The recipient is the same as in the last round and the import date has not moved, so only
    // the changed text can make the engine drop what it kept.
    capture.text.replace(u"00340434111"_s, u"00340434999"_s);
    const QString revised = keptText(engine, capture, anna);
    EXPECT_TRUE(revised.contains(u"00340434999"_s)) << revised.toStdString();
    EXPECT_FALSE(revised.contains(u"00340434111"_s)) << revised.toStdString();
}

// A capture's kept text, its order numbers and its cut to the one order the
// mail names are worked out once per revision and mail: a repeated request
// reuses them, another order or a new revision works them out again.
TEST(SmartContextCaches, ACaptureIsCutOncePerRevisionAndOrder)
{
    // Both orders have the same recipient, so the recipient cannot tell them apart and the order
    // number in the mail has to.
    ReferenceDocument capture(QUuid::createUuidV5(QUuid(), u"orders"_s), u"Capture · Orders"_s,
                              u"Order 100001\nRecipient: anna@example.com\nStatus: shipped\n"
                              u"Order 100002\nRecipient: anna@example.com\nStatus: pending"_s,
                              now.addDays(-1), true);
    capture.captureKind = CaptureKind::order;
    capture.sharedAcrossAccounts = true;
    const auto retrieve = [](E& engine, const ReferenceDocument& document, const QString& order) {
        TestClock clock;
        Request made(u"Hello,\nwhere is order "_s + order + u"?"_s, QString(), {document}, clock);
        made.now = now;
        made.accountID = u"account-a"_s;
        made.recipient = u"Anna Berg <anna@example.com>"_s;
        return engine.retrieve(made, CancellationToken());
    };
    // Needs an earlier retrieve with this engine, since at throws for a capture it has not seen.
    // The result refers to the engine's own data, so it has to be read again after each later
    // request.
    const auto cut = [&capture](const E& engine) -> const std::pair<QString, TextSet>& {
        const auto& narrowing = engine.metadata().at(capture.id).narrowing;
        EXPECT_TRUE(narrowing && narrowing->section && narrowing->section->second);
        return *narrowing->section->second;
    };

    E engine(nullptr, nullptr);
    const SmartReplyContext first = retrieve(engine, capture, u"100002"_s);
    // Stops the test if the capture was not retrieved, because front must not be called on an
    // empty list.
    ASSERT_EQ(first.documents.size(), 1);
    EXPECT_TRUE(first.documents.front().text.contains(u"pending"_s));
    // Orders holds the numbers found in the whole kept text. Section pairs the orders that were
    // asked for with the cut made for them, and the cut in turn carries its own text and numbers.
    const auto& narrowing = *engine.metadata().at(capture.id).narrowing;
    EXPECT_EQ(narrowing.orders, (TextSet{u"100001"_s, u"100002"_s}));
    EXPECT_EQ(narrowing.section->first, TextSet{u"100002"_s});
    EXPECT_EQ(cut(engine).second, TextSet{u"100002"_s});
    // A copy, not a reference: it shares the buffer of the kept string and keeps it alive. A later
    // cut can therefore not land in the same memory and pass for the old one.
    const QString section = cut(engine).first;

    // The same request reuses the cut: the very same text, not a new one.
    retrieve(engine, capture, u"100002"_s);
    // Comparing the text would prove nothing here, since a second cut would read the same. Only
    // the shared buffer shows that no new cut was made.
    EXPECT_TRUE(cut(engine).first.isSharedWith(section));

    // Another order is cut again, from the kept text.
    retrieve(engine, capture, u"100001"_s);
    // Order 100001 is the shipped one. It is found although the previous cut held only order
    // 100002, so the cut did not replace the full text it came from.
    EXPECT_TRUE(cut(engine).first.contains(u"shipped"_s));
    EXPECT_EQ(cut(engine).second, TextSet{u"100001"_s});

    // A new revision is read again, and gives what a fresh engine gives.
    capture.text.replace(u"pending"_s, u"delivered"_s);
    const SmartReplyContext revised = retrieve(engine, capture, u"100002"_s);
    // The mail names the order of the first request again, so a cut kept by order number alone
    // would bring back the old text with "pending".
    EXPECT_FALSE(cut(engine).first.isSharedWith(section));
    EXPECT_TRUE(cut(engine).first.contains(u"delivered"_s));
    E fresh(nullptr, nullptr);
    EXPECT_EQ(serialized(revised), serialized(retrieve(fresh, capture, u"100002"_s)));
}
