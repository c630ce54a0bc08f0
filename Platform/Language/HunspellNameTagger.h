#pragma once
// Names in mail text written in English, German, French, Spanish, Italian or
// Czech, by the hunspell dictionary of the text's language and the name
// entries of all six:
// - person names where mail puts them: after a greeting up to the comma or
//   the line's end, on a sign-off's line or the line after it, after a title;
// - capitalised words that the mail's dictionary does not know as ordinary
//   words, or that a dictionary has as a name, and ordinary words with a
//   capital, decided by their class: what their entries say (affix flags,
//   lower-case forms, the name lists that have them), what stands before
//   them in their noun phrase (an article or determiner, adjectives, and
//   whether these agree with them), what follows them (a verb), where they
//   stand (running text, a sentence's start, a list of names, a label) and
//   what the mail says of the same word elsewhere; where the
//   evidence is even, a word a name list has is a name. Taken together with
//   the given names and surnames beside them; places where the French
//   dictionary marks them;
// - a person's name again wherever its word stands in the text, and a name
//   found by its place in a greeting or under a sign-off too;
// - organisations: a legal form with the capitalised words before it.
//
// A session loads a language's dictionary on its first tagger (those of the
// languages other than German without their capitalised entries, which the
// name entries hold), and with the first one reads the name entries of every
// usable dictionary; it gives them back when the session and its taggers are
// gone. Without a usable dictionary for a language no tagger is made, and the
// log says so once.

#include "Platform/Language/NameTagger.h"

#include <cstddef>

namespace scrivla::platform {

class HunspellNameTagger final : public NameTagger {
public:
    // The dictionary and name entries a tagger works with.
    struct Loaded;

    explicit HunspellNameTagger(std::shared_ptr<const Loaded> loaded);
    ~HunspellNameTagger() override;

    void enumerateNames(const QString& text, const std::function<bool(const TaggedName&)>& visit) const override;

    // The work one tagging does, counted so that tests bound its cost on
    // long texts by steps rather than by time.
    struct Steps {
        // Words the rule for lists of names looked at.
        std::size_t listedWords = 0;
        // Words walked to work out the Title Case runs.
        std::size_t titleCaseWords = 0;
        // UTF-16 units of the text's words brought to normal form C.
        std::size_t normalisedUnits = 0;
    };

    struct TestAccess {
        static Steps stepsOf(const HunspellNameTagger& tagger, const QString& text);
    };

private:
    std::shared_ptr<const Loaded> m_loaded;
};

class HunspellNameTaggers final : public NameTaggerFactory {
public:
    // `folder` holds the dictionaries as `<language>_<REGION>.aff/.dic`.
    explicit HunspellNameTaggers(QString folder = standardFolder());

    // Where Debian installs hunspell dictionaries.
    static QString standardFolder();

    std::shared_ptr<NameTaggerSession> beginSession() const override;
    QStringList languages() const override;
    bool serves(const QString& language) const override;

private:
    QString m_folder;
};

class NameEntries;

namespace detail {

// The name entries a session reads from the dictionaries of a folder, to
// look at what they hold.
class NameEntryList {
public:
    struct Marks {
        // German has the word as a name: an entry its noun test finds no noun.
        bool germanName = false;
        // Another language has it as a capitalised entry.
        bool otherEntry = false;
        // The French dictionary's marks.
        bool givenName = false;
        bool surname = false;
        bool properNoun = false;
        // The Czech dictionary's mark of a surname.
        bool czechSurname = false;
        // The languages whose dictionaries have it as a capitalised entry
        // (German's: as a name), by their codes.
        QStringList entryLanguages;

        bool operator==(const Marks&) const = default;
    };

    explicit NameEntryList(const QString& folder);
    ~NameEntryList();

    // What the entries say of `word`, in Unicode normal form C.
    Marks marksOf(const QString& word) const;

private:
    std::shared_ptr<const NameEntries> m_entries;
};

} // namespace detail

} // namespace scrivla::platform
