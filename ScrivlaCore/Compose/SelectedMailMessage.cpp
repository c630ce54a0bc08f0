/*
 * Builds the prompt text of a message and derives its identity digest from that same text. The
 * constructor measures the text it will later hand out, so the limit and the digest follow any
 * change to the labels or the sampling.
 */
#include "SelectedMailMessage.h"

#include "SelectedMailError.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

SelectedMailMessage::SelectedMailMessage(QString subject, QString sender, QString body, QString accountID,
                                         std::vector<double> windowBounds, std::optional<qint64> messageID,
                                         std::optional<ComposeKind> composeKind)
    : m_subject(std::move(subject)), m_sender(std::move(sender)), m_body(std::move(body)), m_messageID(messageID),
      m_accountID(std::move(accountID)), m_composeKind(composeKind), m_windowBounds(std::move(windowBounds))
{
    // A compose window may still be empty; a received message may not.
    if (!m_composeKind && text::isBlank(m_body))
        throw SelectedMailError(SelectedMailErrorCase::empty);
    // Runs after the members are set, since `context()` reads them. For a received message the
    // labels and line breaks take 18 units, which leaves 15,982 for subject, sender and body
    // together.
    if (context().size() > contextLimit)
        throw SelectedMailError(SelectedMailErrorCase::tooLong);
}

QString SelectedMailMessage::context() const
{
    if (m_composeKind)
        return composeContext(*m_composeKind);
    return QStringLiteral("Subject: ") + m_subject + QStringLiteral("\nFrom: ") + m_sender + QStringLiteral("\n\n")
           + m_body;
}

QString SelectedMailMessage::composeContext(ComposeKind kind) const
{
    // A new message without a quoted conversation is the user's own writing:
    // only its sample says what the mail is about.
    const QString body = kind == ComposeKind::newMessage && !ReplyLanguage::hasQuotedConversation(m_body)
                             ? ReplyLanguage::sample(m_body, false)
                             : m_body;
    return QStringLiteral("Subject: ") + m_subject + QStringLiteral("\nTo: ") + m_sender + QStringLiteral("\n\n")
           + body;
}

QString SelectedMailMessage::captureIdentity() const
{
    // The separator keeps the parts apart: without it, account "1" with message 23 would give the
    // same text as account "12" with message 3.
    const QChar separator(u'\0');
    const QString message = m_messageID ? QString::number(*m_messageID) : QStringLiteral("snapshot");
    // The window bounds are left out, so moving the window does not make it another message.
    return crypto::sha256Hex(m_accountID + separator + message + separator + context());
}

} // namespace scrivla
