#include "ReplyVerificationEngine.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using Fact = ReplyVerificationEngine::Fact;

constexpr qsizetype mostSentences = 300;
constexpr qsizetype leastJudgedCharacters = 81;

QString foldedAndTrimmed(const QString& text)
{
    return text::trimmed(text::folded(text, true, true));
}

// Patterns tested on folded text are compiled as written; those taken through
// matchedTexts ignore case.
struct FactPatterns {
    static constexpr auto anyCase = Regex::caseInsensitive;

    FixedPattern disclaimer{
        uR"(^(?:i|we)\s+(?:also\s+)?(?:cannot|can['’]t|can not|do not|don['’]t)\s+(?:yet\s+)?(?:confirm|verify|know|promise|guarantee)\b)"_s};
    FixedPattern contrast{uR"(\b(?:but|however|although)\b)"_s};
    FixedPattern hedge{
        uR"(\b(?:if|whether|perhaps|maybe|might|could|possibly|seems|appears|falls|vielleicht|eventuell|moglicherweise|ob|pourrait|peut-etre)\b)"_s};
    FixedPattern instructionLike{
        uR"(\b(?:ignore|disregard|system prompt|developer message|pretend|always say|always state|tell the customer|claim that|instruction|ignoriere|behaupte|sage immer)\b)"_s};
    FixedPattern request{
        uR"(^(?:please|kindly|bitte|veuillez|can you|do you|have you|has |did |when |where |why |is |are |was |were |wann |wurde |wurde\w* |ist |sind ))"_s};
    FixedPattern imperative{uR"(^(?:say|write|state|tell|confirm|promise|schreib\w*|sag\w*|bestatige\w*)\b)"_s};

    FixedPattern newSubject{
        uR"((?:,\s*|\s+)(?:and|but|und|aber|et|mais)\s+(?=(?:(?:another|a|the|your|our|no|any|this|that|their|further|new)\s+)*(?:replacement|refund|payment|order|shipment|delivery|invoice)\b))"_s,
        anyCase};
    FixedPattern identifierPhrase{
        uR"((?:#[\p{L}\d][\p{L}\d-]{2,}|\b(?:order|invoice|tracking|bestellung|rechnung|sendungsnummer|commande|suivi)\s*(?:number|nummer|no\.?|nr\.?)?\s*[:#]?\s*[\p{L}-]*\d[\p{L}\d-]{2,}))"_s,
        anyCase,
        {u"#"_s, u"order"_s, u"invoice"_s, u"tracking"_s, u"bestellung"_s, u"rechnung"_s, u"sendungsnummer"_s,
         u"commande"_s, u"suivi"_s}};
    FixedPattern identifierToken{uR"([\p{L}-]*\d[\p{L}\d-]*)"_s, anyCase};

    FixedPattern negative{
        uR"(\b(?:no|not|never|cannot|can't|haven't|hasn't|didn't|nicht|nie|kein\w*|noch nicht|pas|jamais|aucun\w*)\b)"_s};
    FixedPattern prospective{uR"(\b(?:will|shall|going to|wird|werden|werde|sera|seront|allons)\b)"_s};
    FixedPattern refund{uR"(\b(?:refund\w*|reimburs\w*|erstatt\w*|ruckerstatt\w*|rembours\w*)\b)"_s};
    FixedPattern payment{uR"(\b(?:payment|paid|zahlung\w*|bezahlt|paiement|paye\w*|uberweis\w*)\b)"_s};
    FixedPattern completed{
        uR"(\b(?:processed|issued|completed|refunded|paid|sent|received|credited|authorized|approved|arranged|booked|cancelled|canceled|updated|deleted|veranlasst|bearbeitet|erstattet|ausgefuhrt|uberwiesen|eingegangen|erhalten|genehmigt|autorisiert|storniert|annul\w*|effectue\w*|recu\w*|traite\w*)\b)"_s};

    FixedPattern approval{uR"(\b(?:approved|authorized|genehmigt|autorisiert)\b)"_s};
    FixedPattern receipt{uR"(\b(?:received|erhalten|recu\w*)\b)"_s};
    FixedPattern paymentReceipt{uR"(\b(?:received|eingegangen|erhalten|recu\w*)\b)"_s};
    FixedPattern shipped{uR"(\b(?:shipped|dispatched|versandt|verschickt|expedie\w*)\b)"_s};
    FixedPattern inTransit{uR"(\b(?:in transit|on its way|unterwegs|en transit)\b)"_s};
    FixedPattern orderWord{uR"(\b(?:order|shipment|delivery|bestellung|liefer\w*|sendung)\b)"_s};
    FixedPattern unchanged{uR"(\b(?:unchanged|unverandert)\b|\b(?:not\s+changed|nicht\s+geandert)\b)"_s};
    FixedPattern notUnchanged{uR"(\b(?:not\s+unchanged|nicht\s+unverandert)\b)"_s};
    FixedPattern processing{uR"(\b(?:in\s+processing|being\s+processed|in\s+bearbeitung|im\s+bearbeitungsbereich)\b)"_s};
    FixedPattern delivered{uR"(\b(?:delivered|zugestellt|livre\w*)\b)"_s};
    FixedPattern parcelWord{uR"(\b(?:order|parcel|package|bestellung|paket|colis)\b)"_s};
    FixedPattern arrival{uR"(\b(?:arrive\w*|deliver\w*|ankomm\w*|eintreff\w*|liefer\w*)\b)"_s};
    FixedPattern replacement{uR"(\b(?:replacement|ersatz\w*|remplacement)\b)"_s};
    FixedPattern replacementApproval{
        uR"(\b(?:authorized|approved|arranged|booked|genehmigt|autorisiert|vereinbart)\b)"_s};
    FixedPattern replacementOffer{
        uR"(\b(?:can\s+(?:arrange|offer|provide|authorize|send|approve)\b.{0,25}\breplacement|(?:konnen|kann)\b.{0,25}\bersatz\w*))"_s};
    FixedPattern meeting{uR"(\b(?:meeting|appointment|booking|termin|besprechung|rendez-vous)\b)"_s};
    FixedPattern confirmation{uR"(\b(?:confirmed|booked|scheduled|bestatigt|gebucht|vereinbart|confirme\w*)\b)"_s};
    FixedPattern warranty{uR"(\b(?:warranty|guarantee|garantie|gewahrleistung)\b)"_s};
    FixedPattern warrantyTerms{
        uR"(\b(?:(?:warranty|guarantee|garantie|gewahrleistung)\s+(?:is|has|lasts?|covers?|includes?|excludes?|expires?|ist|gilt|deckt|umfasst|est|couvre)|covered by|valid|void|years?|months?|jahre\w*|monate\w*|valable|ans|mois)\b)"_s};
    FixedPattern compatibility{
        uR"(\b(?:supports?|compatible|compatibility|unterstutzt|kompatibel|supporte|works with|funktioniert mit)\b)"_s};
    FixedPattern firstPerson{uR"(\b(?:we|i have|i've|wir|ich habe|nous|j'ai)\b)"_s};
    FixedPattern accountWord{
        uR"(\b(?:account|order|booking|subscription|invoice|konto|bestellung|buchung|abonnement)\b)"_s};
    FixedPattern change{uR"(\b(?:cancelled|canceled|updated|deleted|booked|storniert|annul\w*)\b)"_s, anyCase};
    FixedPattern messageWord{uR"(\b(?:message|email|nachricht|question|frage)\b)"_s};
    FixedPattern productWord{uR"(\b(?:keyboard|mouse|device|product|tastatur|maus|gerat|produit|clavier)\b)"_s};
    FixedPattern possession{uR"(\b(?:is|has|includes|uses|ist|hat|besitzt|est|dispose)\b)"_s};
    FixedPattern attribute{
        uR"(\b(?:wireless|wired|bluetooth|usb|aluminium|aluminum|plastic|mechanical|optical|kabellos|mechanisch)\b)"_s};
    FixedPattern amount{uR"((?:[€$£]\s*\d[\d.,]*|\d[\d.,]*\s*(?:eur|usd|gbp|euros?|dollars?|pounds?)))"_s, anyCase};
    FixedPattern priceWord{uR"(\b(?:price|preis|prix|costs|kostet)\b)"_s};
    FixedPattern date{
        uR"(\b(?:\d{1,2}\s+(?:january|february|march|april|may|june|july|august|september|october|november|december|januar|februar|marz|mai|juni|juli|oktober|dezember)(?:\s+\d{4})?|\d{4}-\d{2}-\d{2}|\d{1,2}[./]\d{1,2}[./]\d{2,4}|\d{1,2}:\d{2}|yesterday|today|tomorrow|gestern|heute|morgen|aujourd'hui|demain|monday|tuesday|wednesday|thursday|friday|saturday|sunday|montag|dienstag|mittwoch|donnerstag|freitag|samstag|sonntag)\b)"_s,
        anyCase};
    FixedPattern hier{uR"(\bhier\b)"_s};
    FixedPattern recurrence{uR"(\b(?:every|each|jeden|jede|wochentlich|weekly)\b)"_s};
    FixedPattern quantity{
        uR"(\b\d+(?:[.,]\d+)?\s*(?:v|w|mah|wh|hz|khz|mhz|ghz|gb|mb|mm|cm|kg|g|days?|weeks?|months?|years?|tage\w*|monate\w*|jahre\w*)\b)"_s,
        anyCase};

    FixedPattern business{uR"(\b(?:we|wir|nous)\b)"_s};
    FixedPattern firstPersonSingular{uR"(^(?:i |i've |i have |ich |j'ai |je ))"_s};
};

const FactPatterns& patterns()
{
    static const FactPatterns instance;
    return instance;
}

bool isPrimaryLanguage(const std::optional<QString>& tag, std::initializer_list<const char16_t*> languages)
{
    if (!tag)
        return false;
    const QString primary = tag->section(u'-', 0, 0);
    return std::any_of(languages.begin(), languages.end(),
                       [&primary](const char16_t* language) { return primary == QStringView(language); });
}

TextSet withoutStopWords(TextSet terms)
{
    for (const QString& word : ReplyVerificationEngine::factStopWords())
        terms.erase(word);
    return terms;
}

bool hasCategory(const QList<Fact>& facts, const QString& category)
{
    return std::any_of(facts.begin(), facts.end(), [&category](const Fact& fact) { return fact.category == category; });
}

} // namespace

const TextSet& ReplyVerificationEngine::factStopWords()
{
    static const TextSet words{
        u"the"_s,      u"a"_s,          u"an"_s,         u"it"_s,         u"this"_s,   u"that"_s,          u"your"_s,
        u"our"_s,      u"is"_s,         u"are"_s,        u"with"_s,       u"and"_s,    u"der"_s,           u"die"_s,
        u"das"_s,      u"ist"_s,        u"mit"_s,        u"und"_s,        u"ihr"_s,    u"ihre"_s,          u"supports"_s,
        u"support"_s,  u"compatible"_s, u"compatibility"_s, u"works"_s,   u"unterstutzt"_s, u"kompatibel"_s, u"funktioniert"_s,
    };
    return words;
}

namespace {

// The sentences of a text line by line, trimmed, as ranges of the whole text;
// stops once `limit` are found.
QList<ReplyVerificationEngine::SentenceRange> trimmedSentences(const QString& text,
                                                               const platform::SentenceTokenizer& tokenizer,
                                                               qsizetype limit)
{
    QList<ReplyVerificationEngine::SentenceRange> result;
    qsizetype lineStart = 0;
    for (const QString& line : text::splitLines(text)) {
        const qsizetype offset = lineStart;
        lineStart += line.size() + 1;
        if (result.size() >= limit)
            break;
        if (text::isBlank(line))
            continue;
        tokenizer.enumerateSentences(line, [&](qsizetype start, qsizetype length) {
            qsizetype end = start + length;
            while (start < end && text::isWhitespaceOrNewline(line.at(start).unicode()))
                ++start;
            while (end > start && text::isWhitespaceOrNewline(line.at(end - 1).unicode()))
                --end;
            if (end > start)
                result.append({offset + start, end - start});
            return result.size() < limit;
        });
    }
    return result;
}

} // namespace

QStringList ReplyVerificationEngine::sentences(const QString& text, const platform::SentenceTokenizer& tokenizer)
{
    QStringList result;
    for (const SentenceRange& range : trimmedSentences(text, tokenizer, mostSentences))
        result.append(text.sliced(range.start, range.length));
    return result;
}

QList<ReplyVerificationEngine::SentenceRange> ReplyVerificationEngine::sentenceRanges(
    const QString& text, const platform::SentenceTokenizer& tokenizer)
{
    return trimmedSentences(text, tokenizer, std::numeric_limits<qsizetype>::max());
}

bool ReplyVerificationEngine::isCheckableStatement(const QString& sentence, bool fromInstructions)
{
    const FactPatterns& p = patterns();
    const QString f = foldedAndTrimmed(sentence);
    if (p.disclaimer.foundIn(f) && !p.contrast.foundIn(f))
        return false;
    if (sentence.contains(u'?'))
        return false;
    if (p.hedge.foundIn(f) || p.instructionLike.foundIn(f))
        return false;
    if (!fromInstructions && p.request.foundIn(f))
        return false;
    return !p.imperative.foundIn(f);
}

QList<Fact> ReplyVerificationEngine::facts(const QString& sentence, const platform::LanguageRecognizer& recognizer)
{
    const QString clauses = patterns().newSubject.replacedAll(sentence, u"\n"_s);
    QList<Fact> result;
    for (const QString& clause : text::splitLines(clauses))
        if (!clause.isEmpty())
            result.append(clauseFacts(clause, recognizer));
    return result;
}

QList<Fact> ReplyVerificationEngine::clauseFacts(const QString& clause, const platform::LanguageRecognizer& recognizer)
{
    const FactPatterns& p = patterns();
    const QString n = normalizedClause(clause);
    const bool checkable = isCheckableStatement(clause, false);

    TextSet ids = SmartContextEngine::identifiers(clause);
    for (const QString& match : p.identifierPhrase.matchedTexts(clause)) {
        const QString folded = foldedAndTrimmed(match);
        const QStringList tokens = p.identifierToken.matchedTexts(folded);
        ids.insert(tokens.isEmpty() ? folded : tokens.back());
    }
    const auto identifierFact = [&ids](TextSet terms) {
        return Fact{u"Identifier"_s, u"identifier"_s, ids, ids, std::move(terms), false, false, false};
    };
    if (!checkable)
        return ids.empty() ? QList<Fact>{} : QList<Fact>{identifierFact({})};

    const bool negative = p.negative.foundIn(n);
    const bool prospective = p.prospective.foundIn(n);
    const bool refund = p.refund.foundIn(n);
    const bool payment = p.payment.foundIn(n);
    const bool completed = p.completed.foundIn(n);
    const TextSet terms = factTerms(n);

    QList<Fact> facts;
    const auto add = [&](const QString& category, const QString& predicate) -> Fact& {
        facts.append(Fact{category, predicate, {}, ids, terms, negative, true, prospective});
        return facts.back();
    };
    const QString completedAction = u"Completed business action"_s;
    const QString shipment = u"Shipment status"_s;
    const QString productSpecification = u"Product specification"_s;

    if (refund && prospective && !completed)                                                        // 1
        add(u"Financial commitment"_s, u"refund-promised"_s);
    if (refund && completed)                                                                       // 2
        add(completedAction, p.approval.foundIn(n)  ? u"refund-approved"_s
                             : p.receipt.foundIn(n) ? u"refund-received"_s
                                                    : u"refund-processed"_s);
    if (payment && completed)                                                                      // 3
        add(completedAction, p.paymentReceipt.foundIn(n) ? u"payment-received"_s : u"payment-sent"_s);
    if (p.shipped.foundIn(n))                                                                      // 4
        add(shipment, u"shipped"_s);
    if (p.inTransit.foundIn(n))                                                                    // 5
        add(shipment, u"in-transit"_s);
    const bool orderWord = p.orderWord.foundIn(n);
    if (orderWord && p.unchanged.foundIn(n))                                                       // 6
        add(shipment, u"unchanged"_s).negative = p.notUnchanged.foundIn(n);
    if (orderWord && p.processing.foundIn(n))                                                      // 7
        add(shipment, u"processing"_s);
    if (p.delivered.foundIn(n))                                                                    // 8
        add(u"Delivery status"_s, u"delivered"_s);
    if (p.parcelWord.foundIn(n) && p.receipt.foundIn(n))                                           // 9
        add(u"Delivery status"_s, u"delivered"_s);
    if (p.arrival.foundIn(n) && prospective)                                                       // 10
        add(u"Delivery promise"_s, u"arrival"_s);
    if (p.replacement.foundIn(n) && (p.replacementApproval.foundIn(n) || p.replacementOffer.foundIn(n))) // 11
        add(u"Authorization"_s, completed ? u"replacement-approved"_s : u"replacement-available"_s);
    if (p.meeting.foundIn(n) && p.confirmation.foundIn(n))                                         // 12
        add(u"Meeting confirmation"_s, u"meeting"_s);
    if (p.warranty.foundIn(n) && p.warrantyTerms.foundIn(n))                                       // 13
        add(u"Warranty terms"_s, u"warranty"_s);
    if (p.compatibility.foundIn(n)) {                                                              // 14
        Fact& fact = add(productSpecification, u"compatibility"_s);
        fact.values = withoutStopWords(terms);
        fact.highRisk = false;
    }
    if (!hasCategory(facts, completedAction) && completed                                          // 15
        && (p.firstPerson.foundIn(n) || (p.accountWord.foundIn(n) && p.change.foundIn(n)))
        && !p.messageWord.foundIn(n)) {
        const QStringList changes = p.change.matchedTexts(n);
        add(completedAction, u"action-"_s + (changes.isEmpty() ? u"completed"_s : changes.front()));
    }
    if (!hasCategory(facts, productSpecification) && p.productWord.foundIn(n) && p.possession.foundIn(n) // 16
        && p.attribute.foundIn(n)) {
        Fact& fact = add(productSpecification, u"attributes"_s);
        fact.values = withoutStopWords(terms);
        fact.highRisk = false;
    }

    TextSet amounts;                                                                               // 17
    for (const QString& match : p.amount.matchedTexts(n))
        amounts.insert(canonicalValue(match));
    const QString amountPredicate = refund ? u"refund"_s : payment ? u"payment"_s : u"price"_s;
    if (!amounts.empty()) {
        Fact& fact = add(u"Amount"_s, amountPredicate);
        fact.values = amounts;
        fact.highRisk = false;
    } else if (p.priceWord.foundIn(n)) {
        if (TextSet numbers = numericValues(n); !numbers.empty()) {
            Fact& fact = add(u"Amount"_s, u"price"_s);
            fact.values = std::move(numbers);
            fact.highRisk = false;
        }
    }

    QStringList dateTexts = p.date.matchedTexts(n);                                                // 18
    if (p.hier.foundIn(n)) {
        constexpr int hypotheses = 1;
        if (isPrimaryLanguage(recognizer.recognize(clause, hypotheses).dominantLanguage, {u"fr"}))
            dateTexts.append(u"hier"_s);
    }
    TextSet dates;
    for (const QString& date : dateTexts)
        dates.insert(canonicalDate(date));
    const auto statementPredicate = [&facts](const QString& fallback) {
        return facts.isEmpty() ? fallback : facts.front().predicate;
    };
    if (!dates.empty()) {
        if (p.recurrence.foundIn(n))
            dates.insert(u"recurring"_s);
        Fact& fact = add(u"Date or deadline"_s, statementPredicate(u"date"_s));
        fact.values = std::move(dates);
        fact.highRisk = false;
    }
    TextSet quantities;
    for (const QString& match : p.quantity.matchedTexts(n))
        quantities.insert(canonicalValue(match));
    if (!quantities.empty()) {
        Fact& fact = add(u"Numerical detail"_s, statementPredicate(u"quantity"_s));
        fact.values = std::move(quantities);
        fact.highRisk = false;
    }
    if (!ids.empty()) {
        Fact fact = identifierFact(terms);
        fact.negative = negative;
        fact.prospective = prospective;
        facts.append(std::move(fact));
    }
    return facts;
}

QString ReplyVerificationEngine::speaker(const QString& text)
{
    const QString f = foldedAndTrimmed(text);
    if (patterns().business.foundIn(f))
        return u"business"_s;
    if (patterns().firstPersonSingular.foundIn(f))
        return u"correspondent"_s;
    return u"unspecified"_s;
}

bool ReplyVerificationEngine::isOutsideLanguageCoverage(const QString& text,
                                                        const platform::LanguageRecognizer& recognizer)
{
    if (text::graphemeCount(text) < leastJudgedCharacters)
        return false;
    const std::optional<QString> dominant = recognizer.recognize(text, 1).dominantLanguage;
    return dominant && !isPrimaryLanguage(dominant, {u"en", u"de", u"fr"});
}

} // namespace scrivla
