#include "ScrivlaCore/Support/ProductWebPages.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

// Only a plain https site on the default port is a base: anything else would
// let the build's setting point the links somewhere the maker does not serve.
TEST(ProductWebPages, OnlyAPlainHttpsSiteIsTakenAsTheBase)
{
    const struct {
        std::optional<QString> base;
        bool taken;
    } cases[] = {
        {std::nullopt, false},
        {u"https://scrivla.example"_s, true},
        {u"https://scrivla.example/"_s, true},
        {u"HTTPS://scrivla.example"_s, true},
        {u"https://scrivla.example:443"_s, true},
        {u"http://scrivla.example"_s, false},
        {u"https://scrivla.example:8443"_s, false},
        {u"https://scrivla.example/docs"_s, false},
        {u"https://user@scrivla.example"_s, false},
        {u"https://user:secret@scrivla.example"_s, false},
        {u"https://scrivla.example?x=1"_s, false},
        {u"https://scrivla.example#top"_s, false},
        {u"https://"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases) {
        const ProductWebPages pages(c.base);
        EXPECT_EQ(pages.base().has_value(), c.taken) << c.base.value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(pages.privacyPolicy().has_value(), c.taken);
    }
}

TEST(ProductWebPages, EachPageHangsUnderTheBase)
{
    const ProductWebPages pages(u"https://scrivla.example/"_s);
    EXPECT_EQ(pages.aiTransparency(), QUrl(u"https://scrivla.example/ai-transparency/"_s));
    EXPECT_EQ(pages.permissionsGuide(), QUrl(u"https://scrivla.example/permissions/"_s));
    EXPECT_EQ(pages.subprocessors(), QUrl(u"https://scrivla.example/subprocessors/"_s));
    EXPECT_EQ(pages.privacyPolicy(), QUrl(u"https://scrivla.example/privacy/"_s));
}
