/*
 * Checks the URL parser with literal texts. A text parses into optional parts, or into a result
 * that tests false when it is refused. The parts are compared as written, and only queryItems()
 * decodes, working from the stored query.
 */
#include "ScrivlaCore/Support/UrlComponents.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(UrlComponents, KeepsEveryPartAsWritten)
{
    const auto all = UrlComponents::parse(u"HTTPS://me:pw@Example.COM:8443/a%2Fb/c?x=1&y#frag"_s);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (UrlComponents{u"HTTPS"_s, u"me"_s, u"pw"_s, u"Example.COM"_s, 8443, u"/a%2Fb/c"_s,
                                   u"x=1&y"_s, u"frag"_s}));

    // An empty part differs from an absent one: "@" gives an empty user without a password, and
    // "?" and "#" give an empty query and fragment. The ":" with no digits after it leaves the
    // port absent.
    const auto bare = UrlComponents::parse(u"https://@host:/p?#"_s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (UrlComponents{u"https"_s, u""_s, std::nullopt, u"host"_s, std::nullopt, u"/p"_s, u""_s, u""_s}));

    const auto ipv6 = UrlComponents::parse(u"https://[::1]:443"_s);
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, u"[::1]"_s);
    EXPECT_EQ(ipv6->port, 443);
    EXPECT_EQ(ipv6->percentEncodedPath, QString());

    const auto relative = UrlComponents::parse(u"/updates/appcast.xml"_s);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme, std::nullopt);
    EXPECT_EQ(relative->host, std::nullopt);
}

TEST(UrlComponents, RefusesWhatIsNotAUriReference)
{
    for (const QString& text : {u"https://host/a b"_s, u"https://host/%zz"_s, u"https://host/%4"_s,
                                u"1https://host/"_s, u"https://host:80a/"_s, u"https://host:99999/"_s,
                                u"https://a@b@host/"_s, u"https://ho st/"_s, u"https://[::1/"_s,
                                u"https://host/\u00e9"_s, u"https://host/p#a#b"_s})
        EXPECT_FALSE(UrlComponents::parse(text)) << text.toStdString();
}

TEST(UrlComponents, SplitsTheQueryIntoDecodedItems)
{
    // Only the first "=" separates name from value, and a plus sign stays a plus. "%FF" is not
    // valid UTF-8 once decoded, so "e" ends up without a value, just like "b".
    const auto url = UrlComponents::parse(u"x://h/p?a=1&b&c=&d=x%3Dy%20z+w&a=2=3&e=%FF"_s);
    ASSERT_TRUE(url);
    const std::vector<UrlQueryItem> expected{{u"a"_s, u"1"_s},        {u"b"_s, std::nullopt},
                                             {u"c"_s, u""_s},         {u"d"_s, u"x=y z+w"_s},
                                             {u"a"_s, u"2=3"_s},      {u"e"_s, std::nullopt}};
    EXPECT_EQ(url->queryItems(), expected);

    EXPECT_TRUE(UrlComponents::parse(u"x://h/p"_s)->queryItems().empty());
    EXPECT_TRUE(UrlComponents::parse(u"x://h/p?"_s)->queryItems().empty());
}
