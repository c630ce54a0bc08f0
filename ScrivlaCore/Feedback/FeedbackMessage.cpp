/*
 * Turns the fields of a feedback form into checked text and a mailto URL, and supplies the wording
 * for each topic and error. The constructor only trims, so a message may exist in an invalid state
 * until validate() is called. draftURL() runs that check itself before it joins recipient, subject
 * line and body, while body() and emailSubject() render whatever the fields hold. Failures are
 * thrown as error cases, which userMessage() turns into text for the user.
 */
#include "FeedbackMessage.h"

#include "ScrivlaCore/Support/BuildConfiguration.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UrlComponents.h"

#include <unicode/uchar.h>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Without a case-insensitive flag: ICU would fold [a-z] over Unicode case
// and let the Kelvin sign and the long s through.
const FixedPattern& addressPattern()
{
    // A domain label is a single letter or digit, or at most 63 characters (1 + 61 + 1) that begin
    // and end with one, so a hyphen cannot stand at either end. The last group must occur at least
    // once, which refuses a domain without a dot.
    static const FixedPattern pattern(
        u"^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        u"(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"_s);
    return pattern;
}

bool containsLineBreak(const QString& text)
{
    // Line breaks always begin a character, so a scalar test is a character test.
    return std::ranges::any_of(text.toUcs4(), [](char32_t scalar) { return text::isNewline(scalar); });
}

// What a mailto path cannot hold as it is.
QString encodedRecipient(const QString& recipient)
{
    // The address rule allows several of these in the local part, but in a URL "?" would start the
    // query, "#" the fragment and "%" an escape. Going unit by unit is enough, because draftURL()
    // lets only ASCII recipients get this far.
    static const QString special = u"?#%[]^`{|}"_s;
    QString result;
    for (const QChar unit : recipient) {
        if (special.contains(unit))
            result += percentEncoded(QString(unit));
        else
            result += unit;
    }
    return result;
}

} // namespace

QString rawValue(FeedbackTopic topic)
{
    switch (topic) {
    case FeedbackTopic::feedback:
        return u"feedback"_s;
    case FeedbackTopic::problem:
        return u"problem"_s;
    case FeedbackTopic::contact:
        return u"contact"_s;
    }
    return {};
}

QString title(FeedbackTopic topic)
{
    switch (topic) {
    case FeedbackTopic::feedback:
        return u"Feedback"_s;
    case FeedbackTopic::problem:
        return u"Report an issue"_s;
    case FeedbackTopic::contact:
        return u"Contact"_s;
    }
    return {};
}

std::optional<FeedbackTopic> fromRawValue(std::type_identity<FeedbackTopic>, const QString& raw)
{
    return caseWithRawValue<FeedbackTopic>(raw);
}

const QString& feedbackSupportAddress()
{
    static const QString address = QString::fromUtf8(build::supportEmail);
    return address;
}

QString feedbackEmailAdvice(const QString& address)
{
    if (address.isEmpty())
        return u"Copy your message and send it by email."_s;
    return u"Copy your message and email "_s + address + u'.';
}

QString feedbackRecipientMessage(const QString& address)
{
    return u"The contact address could not be opened. "_s + feedbackEmailAdvice(address);
}

QString userMessage(FeedbackMessageErrorCase error)
{
    switch (error) {
    case FeedbackMessageErrorCase::email:
        return u"Enter a valid email address so we can reply."_s;
    case FeedbackMessageErrorCase::subject:
        return u"Add a short subject, up to 120 characters."_s;
    case FeedbackMessageErrorCase::message:
        return u"Write a message between 1 and 4,000 characters."_s;
    case FeedbackMessageErrorCase::name:
        return u"Keep your name on one line, up to 80 characters."_s;
    case FeedbackMessageErrorCase::recipient:
        return feedbackRecipientMessage(feedbackSupportAddress());
    case FeedbackMessageErrorCase::brokenName:
        return u"Your name holds a broken character (half of an emoji). Delete it and try again."_s;
    case FeedbackMessageErrorCase::brokenSubject:
        return u"Your subject holds a broken character (half of an emoji). Delete it and try again."_s;
    case FeedbackMessageErrorCase::brokenMessage:
        return u"Your message holds a broken character (half of an emoji). Delete it and try again."_s;
    }
    return {};
}

// Trimming here means the limits in validate() count the trimmed text, and a subject of spaces
// alone counts as empty. The app details are kept exactly as given.
FeedbackMessage::FeedbackMessage(FeedbackTopic topic, const QString& name, const QString& email,
                                 const QString& subject, const QString& message, std::optional<QString> appInfo)
    : m_topic(topic), m_name(text::trimmed(name)), m_email(text::trimmed(email)), m_subject(text::trimmed(subject)),
      m_message(text::trimmed(message)), m_appInfo(std::move(appInfo))
{
}

bool FeedbackMessage::isValidEmailAddress(const QString& address)
{
    // Counted in UTF-8 bytes, not characters, and before the pattern runs, so an overlong text
    // never reaches it.
    if (address.toUtf8().size() > 254)
        return false;
    // The pattern's "$" can also match just before a final line break, so white space is refused
    // on its own, over whole code points and by the Unicode property.
    for (const char32_t scalar : address.toUcs4())
        if (u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE))
            return false;
    // Without a usable pattern every address is refused.
    const Regex* pattern = addressPattern().regex();
    return pattern && pattern->matches(address);
}

void FeedbackMessage::validate() const
{
    using enum FeedbackMessageErrorCase;
    // The unqualified names thrown below are error cases: the using declaration above hides the
    // member functions called name, email, subject and message.
    if (!isValidEmailAddress(m_email))
        throw FeedbackMessageError(email);
    // Half of a surrogate pair cannot be written as UTF-8: the draft would
    // carry "?" in its place.
    if (text::graphemeCount(m_name) > nameLimit || containsLineBreak(m_name))
        throw FeedbackMessageError(name);
    if (text::hasLoneSurrogate(m_name))
        throw FeedbackMessageError(brokenName);
    // The length test comes before the surrogate test, so a subject that fails both is reported as
    // too long.
    if (m_subject.isEmpty() || text::graphemeCount(m_subject) > subjectLimit || containsLineBreak(m_subject))
        throw FeedbackMessageError(subject);
    if (text::hasLoneSurrogate(m_subject))
        throw FeedbackMessageError(brokenSubject);
    // Line breaks are allowed here, unlike in the name and the subject.
    if (m_message.isEmpty() || text::graphemeCount(m_message) > messageLimit)
        throw FeedbackMessageError(message);
    if (text::hasLoneSurrogate(m_message))
        throw FeedbackMessageError(brokenMessage);
}

QString FeedbackMessage::body() const
{
    // The name line and the app details appear only when they are not empty. The empty strings
    // become blank lines that set the message apart from the lines before and after it.
    QStringList lines{u"Topic: "_s + title(m_topic)};
    if (!m_name.isEmpty())
        lines << u"Name: "_s + m_name;
    lines << u"Reply to: "_s + m_email << QString() << m_message;
    if (m_appInfo && !m_appInfo->isEmpty())
        lines << QString() << u"—"_s << *m_appInfo;
    return lines.join(u'\n');
}

QString FeedbackMessage::emailSubject() const
{
    return u"Scrivla · "_s + title(m_topic) + u": "_s + m_subject;
}

QUrl FeedbackMessage::draftURL(const QString& recipient) const
{
    // The user's own fields are checked first, so a mistake in them is reported before a bad
    // recipient.
    validate();
    // A path beginning with "//" would read as an authority.
    if (!isValidEmailAddress(recipient) || recipient.startsWith(u"//"_s))
        throw FeedbackMessageError(FeedbackMessageErrorCase::recipient);
    // The subject and body are encoded as values, so their text stays apart from the "?" and "&"
    // that divide the URL.
    const QString text = u"mailto:"_s + encodedRecipient(recipient) + u"?subject="_s + percentEncoded(emailSubject())
        + u"&body="_s + percentEncoded(body());
    // The text is already encoded, so it is parsed as such and its escapes are not encoded a
    // second time. Strict mode refuses malformed text instead of repairing it, and that ends in
    // the recipient error.
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        throw FeedbackMessageError(FeedbackMessageErrorCase::recipient);
    return url;
}

} // namespace scrivla
