#pragma once
// The platform's tagger of person, organisation and place names in a text.
// A first and a last name come as one name. Taggers are made for one use
// and for one language, from a session that holds what the language needs
// (dictionaries) for a piece of work and gives it back when the session and
// its taggers are gone. Sessions and taggers may be used from any thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace scrivla::platform {

struct TaggedName {
    enum class Kind { personalName, organizationName, placeName };

    // The name's range in the text tagged, in UTF-16 units.
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = Kind::personalName;

    bool operator==(const TaggedName&) const = default;
};

class NameTagger {
public:
    virtual ~NameTagger() = default;
    // Calls `visit` for each name in text order, ranges not overlapping,
    // until it returns false.
    virtual void enumerateNames(const QString& text, const std::function<bool(const TaggedName&)>& visit) const = 0;
};

class NameTaggerSession {
public:
    virtual ~NameTaggerSession() = default;
    // A tagger for text written in `language` (a two-letter code), loading
    // what it needs on first use; none when nothing usable serves the
    // language, so its names cannot be found.
    virtual std::unique_ptr<NameTagger> makeTagger(const QString& language) = 0;
};

class NameTaggerFactory {
public:
    virtual ~NameTaggerFactory() = default;
    // Loads nothing yet.
    virtual std::shared_ptr<NameTaggerSession> beginSession() const = 0;
    // The languages the taggers are made for, and whether one can be served
    // now; both answer without loading anything.
    virtual QStringList languages() const = 0;
    virtual bool serves(const QString& language) const = 0;
};

} // namespace scrivla::platform
