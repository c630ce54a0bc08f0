#pragma once
// The platform's tagger of person, organisation and place names in a text.
// A first and a last name come as one name. Taggers keep no state and may be
// used from any thread. No name tagger serves Linux: none is passed there,
// and callers run their own fallbacks.

#include <QString>

#include <functional>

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

} // namespace scrivla::platform
