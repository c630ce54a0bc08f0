/*
 * Serves one shared tagger, built on first use, that ignores its text and never calls the visitor.
 */
#include "NameTagger.h"

namespace scrivla::platform {

namespace {

class UnavailableNameTagger final : public NameTagger {
public:
    void enumerateNames(const QString&, const std::function<bool(const TaggedName&)>&) const override {}
};

} // namespace

const NameTagger& NameTagger::system()
{
    static const UnavailableNameTagger tagger;
    return tagger;
}

} // namespace scrivla::platform
