// The calendar's words: weekdays, months and the languages' names, as ICU
// names them in each language, and where they stand for no one.

#include "Platform/Language/HunspellNameTagging.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

namespace scrivla::platform::nameTagging {

namespace {

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

bool writtenInLowerCase(const icu::UnicodeString* names, int32_t count)
{
    for (int32_t at = 0; names && at < count; ++at)
        if (const QString name = fromIcu(names[at]); name != name.toLower())
            return false;
    return names != nullptr;
}

// Month names, and the month and weekday names and the names of the six
// languages, lower-cased: capitalised in some of the languages, yet no
// one's name, except months given as first names ("April", "June").
struct CalendarWords {
    QSet<QString> months;
    QSet<QString> all;
    // Each language's own weekdays and months, where it writes them in
    // lower case ("domenica", "domingo", "janvier").
    std::array<QSet<QString>, languageCount> lowerCaseOwn;
};

const CalendarWords& calendarWords()
{
    static const CalendarWords words = [] {
        CalendarWords result;
        const auto add = [](QSet<QString>& set, const icu::UnicodeString* names, int32_t count) {
            for (int32_t at = 0; names && at < count; ++at)
                if (!names[at].isEmpty())
                    set.insert(fromIcu(names[at]).toLower());
        };
        for (std::size_t language = 0; language < languageCount; ++language) {
            const char* code = languageCodes[language];
            const icu::Locale locale(code);
            UErrorCode status = U_ZERO_ERROR;
            const icu::DateFormatSymbols symbols(locale, status);
            if (U_SUCCESS(status)) {
                QSet<QString> own;
                bool lowerCase = true;
                for (const auto context : {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE}) {
                    int32_t count = 0;
                    const icu::UnicodeString* names = symbols.getMonths(count, context, icu::DateFormatSymbols::WIDE);
                    add(result.months, names, count);
                    add(own, names, count);
                    lowerCase = lowerCase && writtenInLowerCase(names, count);
                    names = symbols.getWeekdays(count, context, icu::DateFormatSymbols::WIDE);
                    add(result.all, names, count);
                    add(own, names, count);
                    lowerCase = lowerCase && writtenInLowerCase(names, count);
                }
                if (lowerCase)
                    result.lowerCaseOwn[language] = own;
            }
            for (const char* other : languageCodes) {
                icu::UnicodeString name;
                icu::Locale(other).getDisplayLanguage(locale, name);
                add(result.all, &name, 1);
            }
        }
        result.all.unite(result.months);
        return result;
    }();
    return words;
}

} // namespace

bool calendarWord(const QString& lower)
{
    return calendarWords().all.contains(lower);
}

bool monthName(const QString& lower)
{
    return calendarWords().months.contains(lower);
}

// One of the weekdays or months of the mail's language, which writes them
// in lower case.
bool Tagging::lowerCaseCalendarWord(std::size_t at) const
{
    return calendarWords().lowerCaseOwn[m_loaded->language].contains(normalCore(at).toLower());
}

// A weekday's, a month's or a language's name: no one's. A language that
// writes its own weekdays and months in lower case has a person in one
// written with a capital inside a sentence, where its list of persons'
// names has it as a given name ("con Domenica", "Lo sabe Domingo"). In
// any language, one that its list has is a person where no date stands:
// after a given name of that list, among persons in a pair or in a list
// that a conjunction ends, or after a label that asks for persons ("Hilde
// Mai", "Jana, Mai und Tom", "Zuständig: Mai"; not "im Mai", "am 3. Mai,
// Jana", "Thanks Jana, April works", "Jana, Mai und Juni").
bool Tagging::calendarAt(std::size_t at)
{
    const Lookup found = lookup(at);
    if (!found.calendar)
        return false;
    if (!m_words[at].sentenceStart && found.listedGivenName && lowerCaseCalendarWord(at))
        return false;
    if (!listedHere(at, found) || (at > 0 && numberAt(at - 1)) || (exists(at + 1) && numberAt(at + 1)))
        return true;
    const bool afterGivenName = at > 0 && joinsName(at) && lookup(at - 1).listedGivenName
        && !lookup(at - 1).calendar;
    return !(afterGivenName || amongPersons(at) || afterPersonLabel(at));
}

// A number, or what stands for one where an excerpt took it out
// ("[detail]").
bool Tagging::numberAt(std::size_t at) const
{
    return m_words[at].hasDigit || (gapBefore(at).endsWith(u'[') && gapAfter(at).startsWith(u']'));
}

} // namespace scrivla::platform::nameTagging
