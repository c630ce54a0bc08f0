#include "ScrivlaCore/Service/ResearchReply.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

ResearchReply sampleReply(const TestClock& clock)
{
    return {
        .reply = u"Restart the printer [1], then update it [2]."_s,
        .findings = u"The X200 firmware fixes the error."_s,
        .sources = {{u"Printer manual"_s, u"https://docs.example.com/x200"_s},
                    {u"Firmware notes"_s, u"https://support.example.org/fw?id=7"_s}},
        .researchedAt = double(clock.now().toSecsSinceEpoch()) - 60,
    };
}

} // namespace

TEST(ResearchSource, SafeURLAcceptsOnlyPublicHttpsLinks)
{
    const struct {
        QString url;
        bool safe;
    } cases[] = {
        {u"https://example.com/page"_s, true},
        {u"https://example.com:443/page"_s, true},
        {u"https://mylocal.com"_s, true},
        {u"https://example.com:8443/"_s, false},
        {u"https://user@example.com/"_s, false},
        {u"https://user:secret@example.com/"_s, false},
        {u"http://example.com/"_s, false},
        {u"HTTPS://example.com/"_s, false},
        {u"https://192.168.1.10/"_s, false},
        {u"https://localhost/"_s, false},
        {u"https://[::1]/"_s, false},
        {u"https://printer.local/"_s, false},
        {u"https://wiki.internal/"_s, false},
        {u"https://a.TEST/"_s, false},
        {u"https://x.invalid/"_s, false},
        {u"/relative/path"_s, false},
        {u"not a url"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResearchSource::safeURL(c.url).has_value(), c.safe) << c.url.toStdString();

    const QString link = u"https://example.com/page?q=1"_s;
    EXPECT_EQ(ResearchSource::safeURL(link), QUrl(link));

    const QString prefix = u"https://example.com/"_s;
    EXPECT_TRUE(ResearchSource::safeURL(prefix + QString(2'048 - prefix.size(), u'a')));
    EXPECT_FALSE(ResearchSource::safeURL(prefix + QString(2'049 - prefix.size(), u'a')));
}

TEST(ResearchReply, ValidityBounds)
{
    TestClock clock;
    const double now = double(clock.now().toSecsSinceEpoch());
    EXPECT_TRUE(sampleReply(clock).valid(clock));

    const auto changed = [&](const std::function<void(ResearchReply&)>& change) {
        ResearchReply reply = sampleReply(clock);
        change(reply);
        return reply.valid(clock);
    };
    const auto source = [](int n) {
        return ResearchSource{u"Source %1"_s.arg(n), u"https://s%1.example.com/"_s.arg(n)};
    };

    EXPECT_FALSE(changed([](ResearchReply& r) { r.reply = u" \n\t"_s; }));
    EXPECT_TRUE(changed([](ResearchReply& r) { r.reply = QString(12'000, u'a'); }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.reply = QString(12'001, u'a'); }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.findings = u"\n"_s; }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.findings = QString(12'001, u'a'); }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.sources.clear(); }));
    EXPECT_TRUE(changed([&](ResearchReply& r) {
        r.sources.clear();
        for (int n = 1; n <= 8; ++n)
            r.sources.append(source(n));
    }));
    EXPECT_FALSE(changed([&](ResearchReply& r) {
        r.sources.clear();
        for (int n = 1; n <= 9; ++n)
            r.sources.append(source(n));
    }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.sources[1] = {u"Another title"_s, r.sources[0].url}; }));
    EXPECT_TRUE(changed([](ResearchReply& r) { r.sources[0].title = QString(300, u't'); }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.sources[0].title = QString(301, u't'); }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.sources[0].title = u"  "_s; }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.sources[1].url = u"http://example.com/"_s; }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.researchedAt = 0; }));
    EXPECT_FALSE(changed([](ResearchReply& r) { r.researchedAt = std::numeric_limits<double>::infinity(); }));
    EXPECT_FALSE(changed([&](ResearchReply& r) { r.researchedAt = now + 301; }));
    EXPECT_TRUE(changed([&](ResearchReply& r) { r.researchedAt = now + 299; }));
}

TEST(ResearchReply, EmailTextListsTheSourcesAfterTheReply)
{
    TestClock clock;
    ResearchReply reply = sampleReply(clock);
    EXPECT_EQ(reply.emailText(), reply.reply + u"\n\n[1] Printer manual\nhttps://docs.example.com/x200\n\n"
                                               u"[2] Firmware notes\nhttps://support.example.org/fw?id=7"_s);
    reply.sources.removeLast();
    EXPECT_EQ(reply.emailText(), reply.reply + u"\n\n[1] Printer manual\nhttps://docs.example.com/x200"_s);
}

TEST(ResearchReply, CitedTextLinksEveryMarkerOfAKnownSafeSource)
{
    TestClock clock;
    ResearchReply reply = sampleReply(clock);
    reply.sources.append({u"Unsafe"_s, u"http://plain.example.com/"_s});
    const QString text = u"See [1] and [2], again [1]; not [3] or [4]."_s;
    const ResearchReply::LinkedText cited = reply.citedText(text);
    EXPECT_EQ(cited.text, text);
    const QList<ResearchReply::LinkedText::Link> expected{
        {4, 3, QUrl(u"https://docs.example.com/x200"_s)},
        {23, 3, QUrl(u"https://docs.example.com/x200"_s)},
        {12, 3, QUrl(u"https://support.example.org/fw?id=7"_s)},
    };
    EXPECT_EQ(cited.links, expected);
}

TEST(ResearchReply, JsonUsesTheServiceKeys)
{
    TestClock clock;
    const ResearchReply reply = sampleReply(clock);
    const json::Json encoded = json::encode(reply);
    EXPECT_EQ(encoded["sources"][0]["url"], "https://docs.example.com/x200");
    EXPECT_EQ(encoded["researchedAt"].get<double>(), reply.researchedAt);
    EXPECT_EQ(json::decode<ResearchReply>(encoded), reply);
    EXPECT_THROW(json::decodeFromBytes<ResearchReply>(R"({"reply":"a","findings":"b","sources":[]})"),
                 json::JsonError);
}
