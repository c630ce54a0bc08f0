#include "SampleMailbox.h"

#include "ScrivlaCore/Support/Json.h"

#include <QFile>

namespace scrivla {

namespace {

using platform::SimulatedMail;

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

struct SampleMessage {
    SimulatedMail::Message message;

    static SampleMessage fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        SimulatedMail::Message message;
        message.from = reader.required<SampleAddress>("from").address;
        message.to = addresses(reader.required<std::vector<SampleAddress>>("to"));
        message.cc = addresses(reader.optional<std::vector<SampleAddress>>("cc", {}));
        message.subject = reader.required<QString>("subject");
        message.date = reader.required<QString>("date");
        message.body = reader.required<QString>("body");
        return {std::move(message)};
    }
};

struct SampleFolder {
    QString name;
    std::vector<SampleMessage> messages;

    static SampleFolder fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<QString>("name"), reader.optional<std::vector<SampleMessage>>("messages", {})};
    }
};

struct SampleAccount {
    SimulatedMail::Account account;
    std::vector<SampleFolder> mailboxes;

    static SampleAccount fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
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

std::optional<QString> SampleMailbox::load(platform::SimulatedMail& mail, const QByteArray& bytes)
{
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
            const auto mailbox = mail.addMailbox({folder.name, sample.account.id});
            for (const SampleMessage& message : folder.messages)
                mail.addMessage(mailbox, message.message);
        }
    }
    return std::nullopt;
}

} // namespace scrivla
