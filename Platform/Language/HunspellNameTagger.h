#pragma once
// Names in mail text written in English, German, French, Spanish, Italian or
// Czech, mixed within one mail:
// - person names where mail puts them: after a greeting up to the comma or
//   the line's end, on a sign-off's line or the line after it, after a title;
// - capitalised words that the hunspell dictionaries of the six languages do
//   not know as ordinary words (German nouns stay words), taken together with
//   the given names and surnames beside them; places where the French
//   dictionary marks them;
// - organisations: a legal form with the capitalised words before it.
//
// The dictionaries load once per process and folder, on the first use from
// whichever thread. Without any, names come from their position and legal
// forms only, and the log says so once.

#include "Platform/Language/NameTagger.h"

namespace scrivla::platform {

class HunspellNameTagger final : public NameTagger {
public:
    // `folder` holds the dictionaries as `<language>_<REGION>.aff/.dic`.
    explicit HunspellNameTagger(QString folder = standardFolder());

    // Where Debian installs hunspell dictionaries.
    static QString standardFolder();

    void enumerateNames(const QString& text, const std::function<bool(const TaggedName&)>& visit) const override;

private:
    QString m_folder;
};

class HunspellNameTaggers final : public NameTaggerFactory {
public:
    explicit HunspellNameTaggers(QString folder = HunspellNameTagger::standardFolder());
    std::unique_ptr<NameTagger> makeTagger() const override;

private:
    QString m_folder;
};

} // namespace scrivla::platform
