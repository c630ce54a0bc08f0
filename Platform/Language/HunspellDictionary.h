#pragma once
// One hunspell dictionary, as the name tagger and its name entries read it.

#include <QByteArray>

#include <hunspell.hxx>
#include <malloc.h>

#include <mutex>
#include <string>
#include <vector>

namespace scrivla::platform {

// One hunspell dictionary. Hunspell keeps state between the steps of a
// lookup, so lookups take turns.
class HunspellDictionary {
public:
    HunspellDictionary(const QByteArray& affixes, const QByteArray& words)
        : m_speller(affixes.constData(), words.constData())
    {
    }

    bool usable() const { return m_speller.get_dict_encoding() == "UTF-8"; }

    bool knows(const std::string& word) const
    {
        const std::lock_guard hold(m_lock);
        return m_speller.spell(word);
    }

    // One line per dictionary entry the word is a form of: " st:<entry>"
    // and the entry's morphological fields where the dictionary has them.
    std::vector<std::string> analyses(const std::string& word) const
    {
        const std::lock_guard hold(m_lock);
        return m_speller.analyze(word);
    }

private:
    // Destroyed after the speller: the heap pages its many small entries
    // held go back to the system, not only to the allocator.
    struct ReturnFreedPages {
        ~ReturnFreedPages() { malloc_trim(0); }
    } m_returnFreedPages;
    mutable std::mutex m_lock;
    mutable Hunspell m_speller;
};

} // namespace scrivla::platform
