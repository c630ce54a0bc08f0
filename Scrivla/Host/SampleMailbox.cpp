/*
 * Turns a JSON description of mail accounts into content of the simulated Mail and starts that
 * Mail for the program. Small structs, each with its own fromJson, first take in the whole
 * document; one loop then files the result. Mail is not touched until the last field has been
 * read. Dates given as an age are worked out while filing, because they depend on the start time
 * passed to load.
 */
#include "SampleMailbox.h"

#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "ScrivlaCore/Support/Json.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace scrivla {

namespace {

using platform::SimulatedMail;

// Wraps Mail's address to give it the static fromJson the reader converts with; the structs below
// follow the same pattern. The name may be missing, the address may not.
struct SampleAddress {
    SimulatedMail::Address address;

    static SampleAddress fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        return {{reader.optional<QString>("name", QString()), reader.required<QString>("address")}};
    }
};

std::vector<SimulatedMail::Address> addresses(const std::vector<SampleAddress>& sample)
{
    std::vector<SimulatedMail::Address> result;
    for (const SampleAddress& address : sample)
        result.push_back(address.address);
    return result;
}

// The fields every message of the file has, filed or incoming.
SimulatedMail::Message messageFields(const json::ObjectReader& reader)
{
    // A field added here is read for filed and incoming messages alike. Sender, recipients,
    // subject and body must be present; the rest fall back to empty values.
    SimulatedMail::Message message;
    message.from = reader.required<SampleAddress>("from").address;
    message.to = addresses(reader.required<std::vector<SampleAddress>>("to"));
    message.cc = addresses(reader.optional<std::vector<SampleAddress>>("cc", {}));
    message.subject = reader.required<QString>("subject");
    message.messageIDHeader = reader.optional<QString>("messageID", QString());
    message.inReplyTo = reader.optional<QString>("inReplyTo", QString());
    message.references = reader.optional<QString>("references", QString());
    message.extraHeaders = reader.optional<QStringList>("headers", {});
    message.body = reader.required<QString>("body");
    return message;
}

struct SampleMessage {
    SimulatedMail::Message message;
    // Kept beside the message because fromJson does not know the start time; sentBefore resolves
    // it.
    std::optional<double> sentDaysAgo;

    static SampleMessage fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        SimulatedMail::Message message = messageFields(reader);
        const std::optional<double> sentDaysAgo = reader.optional<double>("sentDaysAgo");
        // The date as Mail writes it follows from the date sent when not given.
        message.date = sentDaysAgo ? reader.optional<QString>("date", QString()) : reader.required<QString>("date");
        // The date text is also the date received.
        if (!message.date.isEmpty()) {
            // Text that does not give a date fails the whole load instead of leaving one message
            // undated.
            message.dateReceived = SimulatedMail::Message::fromDateText(message.date);
            if (!message.dateReceived)
                throw json::JsonError(json::JsonErrorCase::invalidValue,
                                      QStringLiteral("date: not written as “12 May 2026 at 09:30”"));
        }
        message.read = reader.optional<bool>("read", false);
        message.flagged = reader.optional<bool>("flagged", false);
        message.replied = reader.optional<bool>("replied", false);
        return {std::move(message), sentDaysAgo};
    }

    // Dated `sentDaysAgo` before `start`.
    SimulatedMail::Message sentBefore(const QDateTime& start) const
    {
        SimulatedMail::Message dated = message;
        if (sentDaysAgo) {
            // The product is taken before the cast, so parts of a day count: 1.5 days becomes
            // −129,600 seconds, and a start of 12 May at 21:30 gives 11 May at 09:30.
            dated.dateSent = start.addSecs(qint64(-*sentDaysAgo * 86'400));
            // A date text from the file wins, and its received date was set while reading.
            // Otherwise both follow from the date sent.
            if (dated.date.isEmpty()) {
                dated.date = SimulatedMail::Message::dateText(*dated.dateSent);
                dated.dateReceived = dated.dateSent;
            }
        }
        return dated;
    }
};

// A message Get New Mail delivers: it is dated and marked when it arrives.
struct SampleIncoming {
    SimulatedMail::Message message;

    static SampleIncoming fromJson(const json::Json& value) { return {messageFields(json::ObjectReader(value))}; }
};

struct SampleFolder {
    QString name;
    std::vector<SampleMessage> messages;
    std::vector<SampleIncoming> incoming;

    static SampleFolder fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<QString>("name"), reader.optional<std::vector<SampleMessage>>("messages", {}),
                reader.optional<std::vector<SampleIncoming>>("incoming", {})};
    }
};

struct SampleAccount {
    SimulatedMail::Account account;
    std::vector<SampleFolder> mailboxes;

    static SampleAccount fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        // Read as a UUID and written back as text, so the id has one spelling however the file
        // writes it.
        const QUuid id = reader.required<QUuid>("id");
        SimulatedMail::Account account{json::uuidText(id), reader.required<QString>("name"),
                                       reader.required<SampleAddress>("user").address};
        return {std::move(account), reader.required<std::vector<SampleFolder>>("mailboxes")};
    }
};

} // namespace

QByteArray SampleMailbox::shipped()
{
    QFile file(QStringLiteral(":/scrivla/SampleMailbox.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<QString> SampleMailbox::load(platform::SimulatedMail& mail, const QByteArray& bytes,
                                          const QDateTime& start)
{
    // Filled inside the try and filed after it; filing while reading would leave half a mailbox
    // behind when a later entry fails.
    std::vector<SampleAccount> accounts;
    try {
        const json::Json document = json::parse(bytes);
        accounts = json::ObjectReader(document).required<std::vector<SampleAccount>>("accounts");
    } catch (const json::JsonError& error) {
        return error.detail().isEmpty() ? json::userMessage(error.code())
                                        : json::userMessage(error.code()) + QStringLiteral(" (")
                                              + error.detail() + QLatin1Char(')');
    }
    for (const SampleAccount& sample : accounts) {
        mail.addAccount(sample.account);
        for (const SampleFolder& folder : sample.mailboxes) {
            // The account has to be added first, as the mailbox refers to it by id.
            const auto mailbox = mail.addMailbox({folder.name, sample.account.id});
            for (const SampleMessage& message : folder.messages)
                mail.addMessage(mailbox, message.sentBefore(start));
            for (const SampleIncoming& message : folder.incoming)
                mail.addIncoming(mailbox, message.message);
        }
    }
    return std::nullopt;
}

// Fills Mail before opening the viewer, because the viewer is set to the first mailbox found, or
// to 0 when there is none. A failed load is printed and startup goes on. A null result means that
// no windows were asked for; Mail has been launched all the same.
std::unique_ptr<platform::SimulatedMailWindows> SampleMailbox::host(const std::shared_ptr<SimulatedMail>& mail,
                                                                   bool showWindows)
{
    if (const std::optional<QString> error = load(*mail, shipped()))
        QTextStream(stderr) << "The sample mailbox could not be read: " << *error << " Mail starts empty.\n";
    mail->launch(false);
    const auto mailboxes = mail->mailboxes();
    mail->openViewer(SimulatedMail::ViewerSetup{mailboxes.empty() ? 0 : mailboxes.front().first, {}});
    if (!showWindows)
        return nullptr;
    return std::make_unique<platform::SimulatedMailWindows>(mail);
}

} // namespace scrivla
