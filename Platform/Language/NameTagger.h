#pragma once
// The platform's tagger of person, organisation and place names in a text.
// A first and a last name come as one name. Taggers keep no state and may be
// used from any thread; callers make one for each use through the factory,
// as some platforms' taggers hold the text they work on.

#include <QString>

#include <functional>
#include <memory>

namespace scrivla::platform {

struct TaggedName {
    enum class Kind { personalName, organizationName, placeName };

    QString text; // as written in the text
    Kind kind = Kind::personalName;

    bool operator==(const TaggedName&) const = default;
};

class NameTagger {
public:
    virtual ~NameTagger() = default;
    // Calls `visit` for each name in text order until it returns false.
    virtual void enumerateNames(const QString& text, const std::function<bool(const TaggedName&)>& visit) const = 0;
};

// Makes a tagger for one use. Any thread.
class NameTaggerFactory {
public:
    virtual ~NameTaggerFactory() = default;
    virtual std::unique_ptr<NameTagger> makeTagger() const = 0;
};

} // namespace scrivla::platform
