#pragma once
// One message from the user to the makers: its topic, the sender's name and
// reply address, a subject, the message and optional app details. It checks
// the fields against fixed limits, renders the plain-text body and the
// e-mail subject, and builds a `mailto` draft URL whose recipient can never
// open a query, a fragment or extra headers. The program never sends it.
// Plain values; any thread.

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/Error.h"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace scrivla {

enum class FeedbackTopic { feedback, problem, contact };

QString rawValue(FeedbackTopic topic);
QString title(FeedbackTopic topic);
std::optional<FeedbackTopic> fromRawValue(std::type_identity<FeedbackTopic>, const QString& raw);
constexpr std::array<FeedbackTopic, 3> allCases(std::type_identity<FeedbackTopic>)
{
    return {FeedbackTopic::feedback, FeedbackTopic::problem, FeedbackTopic::contact};
}

// The makers' support address, set when the program is built; empty when
// the build names none.
const QString& feedbackSupportAddress();

// What the user can do when no draft opens: "Copy your message and email "
// the address and a full stop; without an address, wording that names none.
QString feedbackEmailAdvice(const QString& address);
// The message of the `recipient` case for `address`.
QString feedbackRecipientMessage(const QString& address);

// `brokenName`, `brokenSubject` and `brokenMessage`: the field holds half of
// a surrogate pair (half of an emoji), which a draft cannot carry.
enum class FeedbackMessageErrorCase { email, subject, message, name, recipient, brokenName, brokenSubject, brokenMessage };
// The `recipient` case names the build's support address.
QString userMessage(FeedbackMessageErrorCase error);

class FeedbackMessageError : public CaseError<FeedbackMessageErrorCase> {
public:
    using CaseError::CaseError;
};

class FeedbackMessage {
public:
    static constexpr qsizetype nameLimit = 80;
    static constexpr qsizetype subjectLimit = 120;
    static constexpr qsizetype messageLimit = 4000;

    // Trims white space and line breaks from both ends of the four texts;
    // validates nothing.
    FeedbackMessage(FeedbackTopic topic, const QString& name, const QString& email, const QString& subject,
                    const QString& message, std::optional<QString> appInfo);

    FeedbackTopic topic() const { return m_topic; }
    const QString& name() const { return m_name; }
    const QString& email() const { return m_email; }
    const QString& subject() const { return m_subject; }
    const QString& message() const { return m_message; }
    const std::optional<QString>& appInfo() const { return m_appInfo; }

    // Throws the first failing `FeedbackMessageError`, in the order email,
    // name, subject, message.
    void validate() const;
    QString body() const;
    // "Scrivla · <topic>: <subject>".
    QString emailSubject() const;
    // Validates, checks the recipient and builds the draft's URL; throws
    // `FeedbackMessageError`.
    QUrl draftURL(const QString& recipient) const;

    // The address rule: at most 254 UTF-8 bytes, no white space, ASCII
    // local part and domain of at least two labels.
    static bool isValidEmailAddress(const QString& address);

    bool operator==(const FeedbackMessage&) const = default;

private:
    FeedbackTopic m_topic;
    QString m_name;
    QString m_email;
    QString m_subject;
    QString m_message;
    std::optional<QString> m_appInfo;
};

} // namespace scrivla
