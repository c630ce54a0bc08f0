// Lists and pairs of names: a name spreads to the words beside it in its
// list.

#include "Platform/Language/HunspellNameTagging.h"

namespace scrivla::platform::nameTagging {

// A capitalised word in a list of names, beside a person's name found
// ("Mercier, Jana and Tom joined", "Attendees: Jana, Mercier and Tom"),
// is a name where nothing makes it a word: the place says nothing of
// it, and the list says what it holds. A German noun needs a name list
// that has it ("Koch und Kellner" stay words beside no name).
// A name spreads along its list either way, so each word is looked at
// when a word beside it becomes a person's name, not in a walk over the
// whole text for each name added.
void Tagging::namesInListsOfNames()
{
    std::vector<std::size_t> spreading;
    for (std::size_t at = 0; at < m_words.size(); ++at)
        if (m_words[at].person)
            spreading.push_back(at);
    while (!spreading.empty()) {
        const std::size_t from = spreading.back();
        spreading.pop_back();
        // Its neighbours across a comma, and across a conjunction.
        for (std::size_t at = from < 2 ? 0 : from - 2; at <= from + 2; ++at) {
            if (at == from || !exists(at) || !mayBeListedName(at))
                continue;
            if (listedWith(at, false) || listedWith(at, true)) {
                addName(at, at, TaggedName::Kind::personalName);
                spreading.push_back(at);
            }
        }
    }
}

// Nothing but a list around it can make the word a name there.
bool Tagging::mayBeListedName(std::size_t at)
{
    ++m_steps.listedWords;
    if (m_words[at].used || !candidate(at))
        return false;
    const Lookup found = lookup(at);
    return !(calendarAt(at) || inFolded(groupWords(), at) || closedWord(at) || inNounPhrase(at) || labelled(at)
             || (m_loaded->language == german && found.germanNoun && !inAnyNameList(at, found)
                 && !listedHere(at, found) && !amongPersons(at)));
}

// The word before (or after) `at` in a list, across a comma or the
// conjunction that ends a list ("and", "und", "et").
std::optional<Tagging::ListLink> Tagging::listLink(std::size_t at, bool after) const
{
    const std::size_t right = after ? at + 1 : at;
    // A sentence that opens after a comma ("Ciao Marco, Arriva …?") is
    // none of the list before it.
    if (!sameLine(right) || right == 0 || m_words[right].sentenceStart)
        return std::nullopt;
    const std::size_t left = right - 1;
    const std::size_t neighbour = after ? right : left;
    const QStringView gap = gapBefore(right).trimmed();
    if (gap == QStringView(u",") || gap == QStringView(u"&"))
        return ListLink{.word = neighbour, .conjunction = false};
    if (!gap.isEmpty() || !in(listConjunctions(m_loaded->language), neighbour))
        return std::nullopt;
    const std::size_t beyond = after ? neighbour + 1 : neighbour - 1;
    if ((after && !onlySpacesBefore(beyond)) || (!after && (neighbour == 0 || !onlySpacesBefore(neighbour)))
        || !exists(beyond))
        return std::nullopt;
    return ListLink{.word = beyond, .conjunction = true};
}

// The word beside `at` in a list is part of a person's name.
bool Tagging::listedWith(std::size_t at, bool after) const
{
    const std::optional<ListLink> link = listLink(at, after);
    return link && m_words[link->word].person;
}

// The word stands among persons: in a pair with one ("Weber und Specht"),
// or in a list of them that a conjunction ends ("Specht, Jana und Tom");
// not beside a word that is none ("Anna Weber, Vertrieb und Marketing"),
// nor after a name that a comma ends alone ("Thanks Jana, April works").
bool Tagging::amongPersons(std::size_t at) const
{
    const std::optional<ListLink> before = listLink(at, false);
    const std::optional<ListLink> after = listLink(at, true);
    const auto person = [this](const std::optional<ListLink>& link) { return link && m_words[link->word].person; };
    if ((!before && !after) || (before && !person(before)) || (after && !person(after)))
        return false;
    const auto endsList = [&](const std::optional<ListLink>& link, bool onward) {
        if (!link || link->conjunction)
            return link.has_value();
        const std::optional<ListLink> next = listLink(link->word, onward);
        return next && next->conjunction && m_words[next->word].person;
    };
    return endsList(before, false) || endsList(after, true);
}

} // namespace scrivla::platform::nameTagging
