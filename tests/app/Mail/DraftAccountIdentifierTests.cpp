/*
 * Checks how the text of a From field is matched to one of several learned plans. A table of From
 * texts runs through identify against two fixed plans, and a second test pins the list of
 * addresses taken from such a text.
 */
#include "Scrivla/Mail/DraftAccountIdentifier.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(DraftAccountIdentifier, APlanClaimsADraftByAWholeAddressOnly)
{
    // The second plan mixes letter cases and holds an empty address. Its row matches from
    // lower-case text, so case is ignored on the plan's side too, and the empty entry must not
    // claim a text without an address.
    const std::vector<DraftAccountIdentifier::Plan> plans{
        {u"ANN"_s, {u"ann@x.com"_s}},
        {u"WORK"_s, {u"Ann.Example@Work.org"_s, u""_s}},
    };
    struct Case {
        const char* name;
        QString from;
        QString identifier;
    };
    const Case cases[] = {
        {"the bare address", u"ann@x.com"_s, u"ANN"_s},
        {"another letter case", u"ANN@X.COM"_s, u"ANN"_s},
        {"a display name", u"Ann Example <ann@x.com>"_s, u"ANN"_s},
        {"a quoted display name", u"\"Example, Ann\" <ann.example@work.org>"_s, u"WORK"_s},
        {"an address that only contains the plan's", u"Joann <joann@x.com>"_s, QString()},
        {"a longer domain", u"ann@x.com.evil"_s, QString()},
        {"no address", u"Ann Example"_s, QString()},
        {"empty", QString(), QString()},
        {"both plans", u"ann@x.com, ann.example@work.org"_s, QString()},
    };
    // Qt compares a null QString equal to an empty one, so these rows do not tell the two apart.
    for (const Case& c : cases)
        EXPECT_EQ(DraftAccountIdentifier::identify(c.from, plans), c.identifier) << c.name;
    EXPECT_EQ(DraftAccountIdentifier::identify(u"ann@x.com"_s, {}), QString()) << "no learned accounts";
}

TEST(DraftAccountIdentifier, TheAddressesOfAFromTextAreLowerCasedInOrder)
{
    EXPECT_EQ(DraftAccountIdentifier::addresses(u"Ann <Ann@X.com>; bob@y.org (Bob)"_s),
              (QStringList{u"ann@x.com"_s, u"bob@y.org"_s}));
}

} // namespace
