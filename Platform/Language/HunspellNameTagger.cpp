/*
 * Connects the hunspell dictionaries to the tagger interface. A factory keeps only the folder and
 * opens sessions on it. A session loads a language's dictionary when that language is first asked
 * for, reads the shared name entries once, and hands both to each tagger it makes. A tagger then
 * runs one Tagging per text. The loaded data is immutable and held by shared pointers, so a tagger
 * stays usable after its session is gone.
 */
#include "HunspellNameTagger.h"

#include "Platform/Language/HunspellNameTagging.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace scrivla::platform {

using namespace nameLexicon;

namespace {

std::optional<std::size_t> languageIndex(const QString& code)
{
    // The comparison is exact and case-sensitive, so a code must be spelled as in `languageCodes`.
    // The index found also serves for every array of `languageCount` elements here.
    for (std::size_t language = 0; language < languageCount; ++language)
        if (code == QLatin1StringView(languageCodes[language]))
            return language;
    return std::nullopt;
}

// The name entries of every usable dictionary of `folder`. German's names
// come by its noun test: with `germanWords`, German's dictionary already
// loaded, or with one loaded for the reading.
std::shared_ptr<const NameEntries> readNameEntries(const QString& folder,
                                                   std::shared_ptr<const HunspellDictionary> germanWords)
{
    // A language without usable files keeps an empty path, which NameEntries::read skips.
    std::array<QString, languageCount> wordFiles;
    for (std::size_t language = 0; language < languageCount; ++language)
        if (usableDictionaryFiles(folder, language))
            wordFiles[language] = dictionaryWordsPath(folder, language);
    // Loaded only if the caller has none and German has files to read. The by-value parameter owns
    // this dictionary until the reading below is over, as NameEntries::read borrows a plain
    // pointer and keeps none.
    if (!germanWords && !wordFiles[german].isEmpty())
        germanWords = loadDictionary(folder, german);
    return NameEntries::read(wordFiles, germanWords.get());
}

class HunspellSession final : public NameTaggerSession {
public:
    explicit HunspellSession(QString folder) : m_folder(std::move(folder)) {}

    std::unique_ptr<NameTagger> makeTagger(const QString& language) override
    {
        const std::optional<std::size_t> index = languageIndex(language);
        if (!index)
            return nullptr;
        auto loaded = std::make_shared<HunspellNameTagger::Loaded>();
        loaded->language = Language(*index);
        // Set when this call loads something, so that only such a call pays for malloc_trim, and
        // does so after the lock is released.
        bool read = false;
        {
            // Held through the loading too: a second thread that asks for the same language waits
            // and then finds the dictionary, rather than loading it again.
            const std::lock_guard hold(m_lock);
            // A separate flag, because a null dictionary alone could mean "not tried" or "failed".
            // With it a failed load is not repeated in this session.
            if (!m_tried[*index]) {
                m_tried[*index] = true;
                m_dictionaries[*index] = loadDictionary(m_folder, *index);
                read = true;
            }
            if (!m_dictionaries[*index])
                return nullptr;
            // If no German tagger was asked for before, `m_dictionaries[german]` is null here and
            // readNameEntries loads a German dictionary of its own, which is not stored in the
            // session.
            if (!m_names) {
                m_names = readNameEntries(m_folder, m_dictionaries[german]);
                read = true;
            }
            loaded->dictionary = m_dictionaries[*index];
            loaded->names = m_names;
            // The calendar's words are a few letters long.
            loaded->longestKnownWord = std::max(HunspellDictionary::longestWordBytes, m_names->longestEntry());
        }
        // Reading leaves freed pages behind (lines, words, tables that
        // grew); they go back before the session's work goes on.
        if (read)
            malloc_trim(0);
        return std::make_unique<HunspellNameTagger>(std::move(loaded));
    }

private:
    const QString m_folder;
    // Guards the three members below; `m_folder` is const and needs no lock.
    std::mutex m_lock;
    std::array<bool, languageCount> m_tried{};
    std::array<std::shared_ptr<const HunspellDictionary>, languageCount> m_dictionaries;
    // Read with the first dictionary.
    std::shared_ptr<const NameEntries> m_names;
};

} // namespace

namespace detail {

NameEntryList::NameEntryList(const QString& folder) : m_entries(readNameEntries(folder, nullptr)) {}

NameEntryList::~NameEntryList() = default;

NameEntryList::Marks NameEntryList::marksOf(const QString& word) const
{
    const std::uint16_t marks = m_entries->marksOf(word);
    QStringList languages;
    // German's bit comes from `germanNameEntry`, since addEntries gives German entries no language
    // mark. A word without marks yields an empty list.
    for (std::size_t language = 0; language < languageCount; ++language)
        if ((marks & (language == german ? std::uint16_t(germanNameEntry) : languageEntry(language))) != 0)
            languages << QString::fromLatin1(languageCodes[language]);
    return {.germanName = (marks & germanNameEntry) != 0,
            .otherEntry = (marks & otherEntries) != 0,
            .givenName = (marks & frenchGivenName) != 0,
            .surname = (marks & frenchSurname) != 0,
            .properNoun = (marks & frenchProperNoun) != 0,
            .czechSurname = (marks & czechSurname) != 0,
            .entryLanguages = languages};
}

} // namespace detail

HunspellNameTagger::HunspellNameTagger(std::shared_ptr<const Loaded> loaded) : m_loaded(std::move(loaded))
{
}

HunspellNameTagger::~HunspellNameTagger() = default;

void HunspellNameTagger::enumerateNames(const QString& text,
                                        const std::function<bool(const TaggedName&)>& visit) const
{
    if (text.isEmpty())
        return;
    // A new Tagging for each call keeps one text's working state out of the tagger, whose method
    // is const.
    nameTagging::Tagging tagging(text, *m_loaded);
    // A span's end is exclusive: one from 3 to 7 is passed on as start 3 and length 4. The visitor
    // ends the enumeration by returning false.
    for (const nameTagging::Span& span : tagging.run())
        if (!visit(TaggedName{span.start, span.end - span.start, span.kind}))
            return;
}

HunspellNameTagger::Steps HunspellNameTagger::TestAccess::stepsOf(const HunspellNameTagger& tagger, const QString& text)
{
    // Run for its counts alone; they are read after the run, and the names it finds are dropped.
    nameTagging::Tagging tagging(text, *tagger.m_loaded);
    tagging.run();
    return tagging.steps();
}

HunspellNameTaggers::HunspellNameTaggers(QString folder) : m_folder(std::move(folder)) {}

QString HunspellNameTaggers::standardFolder()
{
    return QStringLiteral("/usr/share/hunspell");
}

std::shared_ptr<NameTaggerSession> HunspellNameTaggers::beginSession() const
{
    return std::make_shared<HunspellSession>(m_folder);
}

// Lists the codes whether or not their dictionaries are installed; `serves` is what looks for the
// files, without loading them.
QStringList HunspellNameTaggers::languages() const
{
    QStringList codes;
    for (const char* code : languageCodes)
        codes << QString::fromLatin1(code);
    return codes;
}

bool HunspellNameTaggers::serves(const QString& language) const
{
    const std::optional<std::size_t> index = languageIndex(language);
    return index && usableDictionaryFiles(m_folder, *index);
}

} // namespace scrivla::platform
