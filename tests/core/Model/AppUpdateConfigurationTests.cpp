/*
 * Checks the one predicate that accepts or refuses an update feed address together with its key.
 * Each test holds one argument at a known good value and varies the other, so a refusal can be put
 * down to the varied one. The feed is built from the host the configuration itself reports, so the
 * cases follow that host instead of a copy of it.
 */
#include "ScrivlaCore/Model/AppUpdateConfiguration.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

QString keyOfLength(int bytes)
{
    // The count matters here, not the byte value. 31, 32 and 33 bytes all encode to 44 characters,
    // with two, one and no padding signs, so the text length alone cannot tell a good key from its
    // neighbours.
    return QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64());
}

const QString host = AppUpdateConfiguration::expectedHost();
// Must stay below host: constants in one file are initialised in the order of their definition.
const QString feed = u"https://"_s + host + u"/updates/appcast.xml"_s;

} // namespace

TEST(AppUpdateConfiguration, AcceptsOnlyTheTwoFeedsOnTheServiceHost)
{
    const QString key = keyOfLength(32);
    ASSERT_EQ(key.size(), 44);
    struct Case {
        QString feed;
        bool valid;
    };
    // Several refused rows are addresses a URL parser could treat as equal to the good one, such
    // as port 443 written out, an empty query or %2E for a dot. A comparison made after
    // normalising would accept them.
    const Case cases[] = {
        {feed, true},
        {u"https://"_s + host + u"/updates/testing/appcast.xml"_s, true},
        {u"http://"_s + host + u"/updates/appcast.xml"_s, false},
        {u"HTTPS://"_s + host + u"/updates/appcast.xml"_s, false},
        {u"https://"_s + host + u":443/updates/appcast.xml"_s, false},
        {u"https://"_s + host + u":8443/updates/appcast.xml"_s, false},
        {u"https://me@"_s + host + u"/updates/appcast.xml"_s, false},
        {u"https://me:secret@"_s + host + u"/updates/appcast.xml"_s, false},
        {u"https://@"_s + host + u"/updates/appcast.xml"_s, false},
        {feed + u"?channel=beta"_s, false},
        {feed + u"?"_s, false},
        {feed + u"#top"_s, false},
        {feed + u"#"_s, false},
        {feed + u"/"_s, false},
        {u"https://"_s + host + u"/Updates/appcast.xml"_s, false},
        {u"https://"_s + host + u"/updates/appcast%2Exml"_s, false},
        {u"https://"_s + host + u"/updates/../updates/appcast.xml"_s, false},
        {u"https://"_s + host.toUpper() + u"/updates/appcast.xml"_s, false},
        {u"https://updates.example.com/updates/appcast.xml"_s, false},
        {u"https://"_s + host + u".example.com/updates/appcast.xml"_s, false},
        {u"//"_s + host + u"/updates/appcast.xml"_s, false},
        {u"https:///updates/appcast.xml"_s, false},
        {u"https://"_s + host + u"/updates/app cast.xml"_s, false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppUpdateConfiguration::isValid(c.feed, key), c.valid) << c.feed.toStdString();
}

TEST(AppUpdateConfiguration, AcceptsOnlyAStrictBase64KeyOfThirtyTwoBytes)
{
    const QString key = keyOfLength(32);
    struct Case {
        const char* name;
        QString key;
        bool valid;
    };
    // The last two rows keep the length at 44 and swap in characters outside the standard
    // alphabet. The rows with a line break or space still hold the right 32 bytes for a decoder
    // that skips whitespace, so they demand a strict one.
    const Case cases[] = {
        {"32 bytes", key, true},
        {"31 bytes", keyOfLength(31), false},
        {"33 bytes", keyOfLength(33), false},
        {"empty", QString(), false},
        {"line break inside", key.left(20) + u"\n"_s + key.mid(20), false},
        {"trailing line break", key + u"\n"_s, false},
        {"leading space", u" "_s + key, false},
        {"padding left off", key.chopped(1), false},
        {"URL-safe letters", QString(key).replace(0, 2, u"-_"_s), false},
        {"stray character", QString(key).replace(0, 1, u"*"_s), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppUpdateConfiguration::isValid(feed, c.key), c.valid) << c.name;
}
