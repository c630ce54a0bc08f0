/*
 * Reduces one sent mail to a compact record of counts, flags and digests, and converts that record
 * to and from JSON. Analysis first refuses by date, automation marks and sender, then works on the
 * authored part of the body. The non-empty lines of that part give the greeting and sign-off,
 * which decide both a further round of refusals and which lines are cut before the body is
 * counted. The recipient key is left empty for the caller to fill in.
 */
#include "StyleObservation.h"

#include "AuthoredText.h"
#include "PersonalWriting.h"

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/SentenceTokenizer.h"
#include "Platform/Language/WordTokenizer.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <array>

namespace scrivla {

namespace {

// Order matters, since firstMatch returns the first entry that fits: "hi zusammen" must stand
// before "hi", or the line "hi zusammen," would be recorded as "hi".
const std::array<QString, 19>& greetingList()
{
    static const std::array<QString, 19> greetings = {
        QStringLiteral("hi zusammen"), QStringLiteral("guten morgen"), QStringLiteral("guten abend"),
        QStringLiteral("hello"), QStringLiteral("hi"), QStringLiteral("hey"), QStringLiteral("dear"),
        QStringLiteral("good morning"), QStringLiteral("good afternoon"), QStringLiteral("hallo"),
        QStringLiteral("guten tag"), QStringLiteral("sehr geehrte"), QStringLiteral("liebe"), QStringLiteral("lieber"),
        QStringLiteral("dobrý den"), QStringLiteral("ahoj"), QStringLiteral("vážen"), QStringLiteral("bonjour"),
        QStringLiteral("hola"),
    };
    return greetings;
}

// Sign-offs that exempt a one- or two-line mail from the rule in analyze that such a mail needs a
// line of content besides its sign-off.
const std::array<QString, 5>& thanksList()
{
    static const std::array<QString, 5> thanks = {QStringLiteral("thanks"), QStringLiteral("thank you"),
                                                  QStringLiteral("danke"), QStringLiteral("děkuji"),
                                                  QStringLiteral("merci")};
    return thanks;
}

// Searched for anywhere in the text, not just at the start of a line, so "thank" also finds
// "thanks" and "thank you".
const std::array<QString, 8>& courtesyList()
{
    static const std::array<QString, 8> courtesy = {
        QStringLiteral("thank"),   QStringLiteral("danke"),  QStringLiteral("děkuji"), QStringLiteral("merci"),
        QStringLiteral("gracias"), QStringLiteral("please"), QStringLiteral("bitte"),  QStringLiteral("prosím")};
    return courtesy;
}

const std::array<QString, 14>& phraseList()
{
    static const std::array<QString, 14> phrases = {
        QStringLiteral("sounds good"),   QStringLiteral("perfect, thanks"), QStringLiteral("great, thanks"),
        QStringLiteral("alles klar"),    QStringLiteral("passt, danke"),    QStringLiteral("super, danke"),
        QStringLiteral("vielen dank"),   QStringLiteral("klingt gut"),      QStringLiteral("prima, danke"),
        QStringLiteral("děkuji"),        QStringLiteral("díky"),            QStringLiteral("to zní dobře"),
        QStringLiteral("parfait, merci"), QStringLiteral("grazie mille")};
    return phrases;
}

// Composing lets an accented letter typed as base letter plus combining mark equal the single
// character in the lists, as in "dobrý den".
QString lower(const QString& text) { return text::nfc(text::lowercased(text)); }

// Equal to the entry, or the entry followed by a space, a comma or "!".
bool lineMatches(const QString& lowerLine, const QString& entry)
{
    if (!lowerLine.startsWith(entry))
        return false;
    // An exact match must return here, because the character after the entry, read next, does not
    // exist. With the entry "hi", the lines "hi" and "hi, anna" match while "his plan" does not.
    if (lowerLine.size() == entry.size())
        return true;
    const QChar next = lowerLine[entry.size()];
    return next == u' ' || next == u',' || next == u'!';
}

template <std::size_t N>
std::optional<QString> firstMatch(const QString& lowerLine, const std::array<QString, N>& list)
{
    for (const QString& entry : list)
        if (lineMatches(lowerLine, entry))
            return entry;
    return std::nullopt;
}

qsizetype spaceWords(const QString& line)
{
    return line.split(u' ', Qt::SkipEmptyParts).size();
}

qint64 wordCount(const platform::WordTokenizer& tokenizer, const QString& text)
{
    qint64 count = 0;
    tokenizer.enumerateWords(text, [&count](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

qint64 sentenceCount(const platform::SentenceTokenizer& tokenizer, const QString& text)
{
    qint64 count = 0;
    tokenizer.enumerateSentences(text, [&](qsizetype start, qsizetype length) {
        if (!text::isBlank(text.mid(start, length)))
            ++count;
        return true;
    });
    return count;
}

// The address of a sender written as an address or as "Name <address>".
QString senderAddress(const QString& sender)
{
    QString address = text::lowercased(text::trimmed(sender));
    // The last brackets are taken so that one inside the display name does not win. Without a
    // proper pair the whole trimmed, lower-cased string serves as the address.
    const qsizetype open = address.lastIndexOf(u'<');
    const qsizetype close = address.lastIndexOf(u'>');
    if (open >= 0 && close >= 0 && open < close)
        address = address.mid(open + 1, close - open - 1);
    return address;
}

qint64 contractions(const QString& text)
{
    qint64 count = 0;
    qsizetype start = 0;
    const auto piece = [&](qsizetype end) {
        const QStringView view = QStringView(text).mid(start, end - start);
        if (view.contains(u'\'') || view.contains(u'\u2019'))
            ++count;
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text::isWhitespaceOrNewline(text[at].unicode())) {
            piece(at);
            start = at + 1;
        }
    }
    piece(text.size());
    return count;
}

} // namespace

// The qualified name is needed: inside the class a plain authoredText would find this member and
// call itself without end.
QString StyleObservation::authoredText(const QString& text)
{
    return scrivla::authoredText(text);
}

std::optional<StyleObservation> StyleObservation::analyze(const SentMailSample& sample, const MailFolder& folder,
                                                          HistoryWindow window, const QDateTime& now,
                                                          const StyleAnalyzers& analyzers)
{
    if (!contains(window, sample.date, now))
        return std::nullopt;
    if (PersonalWriting::isAutomated(sample))
        return std::nullopt;
    const QString sender = senderAddress(sample.sender);
    // An empty address list refuses the mail, since none_of holds for an empty range.
    if (std::ranges::none_of(folder.addresses,
                             [&](const QString& address) { return text::lowercased(address) == sender; }))
        return std::nullopt;

    const QString authored = scrivla::authoredText(sample.text);
    const qint64 words = wordCount(analyzers.words, authored);
    if (words == 0 || authored.size() > maximumTextLength)
        return std::nullopt;
    const qint64 sentences = std::max<qint64>(1, sentenceCount(analyzers.sentences, authored));

    QStringList lines;
    for (const QString& line : text::splitLines(authored))
        if (QString kept = trimmedSpacesAndTabs(line); !kept.isEmpty())
            lines.push_back(std::move(kept));
    const qsizetype n = lines.size();
    QStringList lowerLines;
    for (const QString& line : lines)
        lowerLines.push_back(lower(line));

    const std::optional<QString> greeting = n > 0 ? firstMatch(lowerLines.front(), greetingList()) : std::nullopt;
    std::optional<QString> closing;
    for (qsizetype i = n - 1; i >= std::max<qsizetype>(0, n - 4) && !closing; --i)
        closing = firstMatch(lowerLines[i], closingList());

    // A very short mail with a sign-off needs some other line of three or more words, or it is
    // refused as having no content. A closing from thanksList skips the test, so a bare "thanks"
    // is not refused here.
    if (n <= 2 && closing && std::ranges::find(thanksList(), *closing) == thanksList().end()) {
        bool ownLine = false;
        for (qsizetype i = 0; i < n && !ownLine; ++i)
            ownLine = !firstMatch(lowerLines[i], closingList()) && spaceWords(lines[i]) >= 3;
        if (!ownLine)
            return std::nullopt;
    }
    // "Hallo Anna" is refused as a lone greeting; a single line of four or more words, such as
    // "Hi, please call me back", goes on.
    if (n == 1 && greeting && words < 4)
        return std::nullopt;

    QStringList body = lines;
    // The first line is cut if it is just the salutation: "Hi Anna," goes, while "Hi, the plan is
    // attached" has no final comma and stays. Requiring two lines keeps the body from becoming
    // empty.
    if (n >= 2 && greeting && spaceWords(lines.front()) <= 6
        && (lines.front().endsWith(u',') || lowerLines.front() == *greeting))
        body.removeFirst();
    // The whole line must equal a sign-off once outer punctuation and spaces are gone. If a name
    // stands below the sign-off, the last line is the name and both lines stay in the body.
    if (body.size() >= 2
        && std::ranges::find(closingList(), trimmedPunctuationAndSpaces(lower(body.back()))) != closingList().end())
        body.removeLast();
    const QString bodyText = body.join(u'\n');

    StyleObservation observation;
    observation.id = sample.id;
    // Kept as an instant: periods test many stored dates at once.
    observation.date = sample.date.toUTC();
    // The digest is taken from this text before it is composed. ToneSamplingState::accept compares
    // it with stored digests, so changing the input would stop repeated mails from being
    // recognised.
    const QString lowered = text::lowercased(authored);
    observation.digest = crypto::sha256Hex(lowered);
    observation.words = words;
    observation.sentences = sentences;
    qint64 paragraphs = 0;
    for (const QString& paragraph : authored.split(QStringLiteral("\n\n")))
        if (!text::isBlank(paragraph))
            ++paragraphs;
    observation.paragraphs = std::max<qint64>(1, paragraphs);
    observation.greeting = greeting;
    observation.closing = closing;
    const std::optional<QString> language = analyzers.recognizer.recognize(authored, 1).dominantLanguage;
    // "und" is the standard code for an undetermined language. It is stored as absent, and accept
    // then keeps no excerpt of the mail.
    if (language && !language->isEmpty() && *language != u"und")
        observation.language = language;
    const QString comparable = text::nfc(lowered);
    observation.courtesy = std::ranges::any_of(courtesyList(), [&](const QString& word) { return comparable.contains(word); });
    observation.expressive = authored.contains(u'!');
    observation.communicationContext = PersonalWriting::context(authored);
    observation.contractionCount = contractions(authored);
    // Recorded explicitly, so a decoded record without the flag can be told from one where a
    // greeting was looked for and not found.
    observation.noGreeting = !greeting;
    observation.noClosing = !closing;
    QStringList phrases;
    for (const QString& phrase : phraseList())
        if (comparable.contains(phrase))
            phrases.push_back(phrase);
    observation.characteristicPhrases = phrases;
    observation.bodyWords = wordCount(analyzers.words, bodyText);
    observation.bodySentences = std::max<qint64>(1, sentenceCount(analyzers.sentences, bodyText));
    // An empty key means the mail had none. Hashing it would give such mails one shared digest,
    // and accept would drop them as duplicates of each other.
    if (sample.messageKey && !sample.messageKey->isEmpty())
        observation.messageKeyDigest = crypto::sha256Hex(*sample.messageKey);
    return observation;
}

json::Json StyleObservation::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("date", date)
        .set("digest", digest)
        .set("words", words)
        .set("sentences", sentences)
        .set("paragraphs", paragraphs)
        .setOptional("greeting", greeting)
        .setOptional("closing", closing)
        .setOptional("language", language)
        .setOptional("courtesy", courtesy)
        .setOptional("expressive", expressive)
        .setOptional("recipientKey", recipientKey)
        .setOptional("communicationContext", communicationContext)
        .setOptional("contractionCount", contractionCount)
        .setOptional("noGreeting", noGreeting)
        .setOptional("noClosing", noClosing)
        .setOptional("characteristicPhrases", characteristicPhrases)
        .setOptional("bodyWords", bodyWords)
        .setOptional("bodySentences", bodySentences)
        .setOptional("messageKeyDigest", messageKeyDigest)
        .take();
}

// Key names must match those in toJson. Values are taken as read, without recomputing them or
// checking them against each other.
StyleObservation StyleObservation::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    StyleObservation observation;
    observation.id = reader.required<int>("id");
    observation.date = reader.required<QDateTime>("date");
    observation.digest = reader.required<QString>("digest");
    observation.words = reader.required<qint64>("words");
    observation.sentences = reader.required<qint64>("sentences");
    observation.paragraphs = reader.required<qint64>("paragraphs");
    observation.greeting = reader.optional<QString>("greeting");
    observation.closing = reader.optional<QString>("closing");
    observation.language = reader.optional<QString>("language");
    observation.courtesy = reader.optional<bool>("courtesy");
    observation.expressive = reader.optional<bool>("expressive");
    observation.recipientKey = reader.optional<QString>("recipientKey");
    observation.communicationContext = reader.optional<WritingContext>("communicationContext");
    observation.contractionCount = reader.optional<qint64>("contractionCount");
    observation.noGreeting = reader.optional<bool>("noGreeting");
    observation.noClosing = reader.optional<bool>("noClosing");
    observation.characteristicPhrases = reader.optional<QStringList>("characteristicPhrases");
    observation.bodyWords = reader.optional<qint64>("bodyWords");
    observation.bodySentences = reader.optional<qint64>("bodySentences");
    observation.messageKeyDigest = reader.optional<QString>("messageKeyDigest");
    return observation;
}

} // namespace scrivla
