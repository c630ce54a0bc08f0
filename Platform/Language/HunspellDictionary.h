#pragma once
// One hunspell dictionary, as the name tagger and its name entries read it,
// and the loading of the six languages' dictionaries from a folder.

#include <QByteArray>
#include <QString>

#include <hunspell.hxx>
#include <malloc.h>

#include <memory>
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

    // Hunspell takes a word of three times `MAXWORDLEN` UTF-8 bytes or more
    // for unknown without looking it up: no word it knows is longer than
    // this, not even a compound longer than any entry.
    static constexpr std::size_t longestWordBytes = 3 * MAXWORDLEN - 1;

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

// The dictionary files of a language (an index of the name tagger's
// languages) in `folder`: the word list's path, and whether both files are
// readable and the affixes declare UTF-8, told without loading them.
QString dictionaryWordsPath(const QString& folder, std::size_t language);
bool usableDictionaryFiles(const QString& folder, std::size_t language);

// The dictionary of a language, or none where it cannot be used (the log
// says so once per folder and language). Of the languages other than
// German, without their capitalised entries.
std::shared_ptr<const HunspellDictionary> loadDictionary(const QString& folder, std::size_t language);

} // namespace scrivla::platform
