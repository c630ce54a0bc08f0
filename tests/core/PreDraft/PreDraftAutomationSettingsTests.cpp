/*
 * Checks the limits of the automation settings, how an excluded sender is typed, stored and
 * compared, how working hours are read in a time zone, and how an account's own choice overrides
 * the global tone. An exclusion is first brought into a normal form by exclusion(); valid()
 * accepts stored entries only in that form, and excludes() then compares senders with them. The
 * tests are tables of cases placed on both sides of each limit.
 */
#include "ScrivlaCore/PreDraft/PreDraftAutomationSettings.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(PreDraftAutomationSettings, Validity)
{
    using S = PreDraftAutomationSettings;
    struct Row {
        const char* name;
        std::function<void(S&)> change;
        bool valid;
    };
    // One hundred entries is the most allowed for exclusions and for account options; the rows
    // below add one more to each.
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << u"s%1.example.com"_s.arg(i);
    std::map<QString, PreDraftAccountOptions> hundredOptions;
    for (int i = 0; i < 100; ++i)
        hundredOptions[QString::number(i)] = {};
    // Minutes of the day run from 0 to 1439, and the start may lie after the end, as in 1439 to 0,
    // but not on it. Signature length is counted in UTF-16 units: 250 emoji of two units each make
    // 500 and just fit. Exclusions must already be in normal form, but repeated ones are accepted.
    const std::vector<Row> rows{
        {"defaults", [](S&) {}, true},
        {"interval 3", [](S& s) { s.intervalMinutes = 3; }, true},
        {"interval 5", [](S& s) { s.intervalMinutes = 5; }, true},
        {"interval 2", [](S& s) { s.intervalMinutes = 2; }, false},
        {"interval 0", [](S& s) { s.intervalMinutes = 0; }, false},
        {"interval -1", [](S& s) { s.intervalMinutes = -1; }, false},
        {"1439 to 0", [](S& s) { s.startMinute = 1439; s.endMinute = 0; }, true},
        {"start equals end", [](S& s) { s.endMinute = s.startMinute; }, false},
        {"start 1440", [](S& s) { s.startMinute = 1440; }, false},
        {"end 1440", [](S& s) { s.endMinute = 1440; }, false},
        {"start -1", [](S& s) { s.startMinute = -1; }, false},
        {"signature 500", [](S& s) { s.defaultSignature = u"x"_s.repeated(500); }, true},
        {"signature 501", [](S& s) { s.defaultSignature = u"x"_s.repeated(501); }, false},
        {"signature 250 surrogate pairs", [](S& s) { s.defaultSignature = u"😀"_s.repeated(250); }, true},
        {"option signature 501", [](S& s) { s.accountOptions[u"a"_s].signature = u"x"_s.repeated(501); }, false},
        {"option without learned style", [](S& s) { s.accountOptions[u"a"_s].useLearnedStyle = false; }, true},
        {"option language EN", [](S& s) { s.accountOptions[u"a"_s].language = u"EN"_s; }, false},
        {"language cs", [](S& s) { s.defaultLanguage = u"cs"_s; }, true},
        {"language EN", [](S& s) { s.defaultLanguage = u"EN"_s; }, false},
        {"language en-US", [](S& s) { s.defaultLanguage = u"en-US"_s; }, false},
        {"100 options", [&](S& s) { s.accountOptions = hundredOptions; }, true},
        {"101 options", [&](S& s) { s.accountOptions = hundredOptions; s.accountOptions[u"x"_s] = {}; }, false},
        {"100 exclusions", [&](S& s) { s.excludedSenders = hundred; }, true},
        {"101 exclusions", [&](S& s) { s.excludedSenders = hundred + QStringList{u"x.org"_s}; }, false},
        {"duplicate exclusions", [](S& s) { s.excludedSenders = {u"x.org"_s, u"x.org"_s}; }, true},
        {"exclusion with a space", [](S& s) { s.excludedSenders = {u" x.org"_s}; }, false},
        {"exclusion in capitals", [](S& s) { s.excludedSenders = {u"X.org"_s}; }, false},
        {"exclusion with @", [](S& s) { s.excludedSenders = {u"@x.org"_s}; }, false},
    };
    for (const Row& row : rows) {
        S settings;
        row.change(settings);
        EXPECT_EQ(settings.valid(), row.valid) << row.name;
    }
}

TEST(PreDraftAutomationSettings, ExclusionNormalForm)
{
    struct Row {
        QString typed;
        std::optional<QString> stored;
    };
    // The longest entry accepted. One more letter in front makes 255 and is refused.
    const QString longDomain = u"a"_s.repeated(250) + u".com"_s; // 254 bytes
    // Outer white space, capitals and a single leading @ are tidied away; a second @ is not. A
    // domain needs a dot, no empty part and an ending longer than one letter. Dots in a row are
    // refused in the local part too, while characters such as + and ` may stay there.
    const std::vector<Row> rows{
        {u"  Example.COM \n"_s, u"example.com"_s},
        {u"@example.com"_s, u"example.com"_s},
        {u"Ada.L+tag@Mail.Example.com"_s, u"ada.l+tag@mail.example.com"_s},
        {u"a`b@example.com"_s, u"a`b@example.com"_s},
        {u"@@example.com"_s, std::nullopt},
        {u"localhost"_s, std::nullopt},
        {u"example..com"_s, std::nullopt},
        {u"a..b@example.com"_s, std::nullopt},
        {u"-example.com"_s, std::nullopt},
        {u"example.c"_s, std::nullopt},
        {u"exämple.com"_s, std::nullopt},
        {longDomain, longDomain},
        {u"a"_s + longDomain, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PreDraftAutomationSettings::exclusion(row.typed), row.stored) << row.typed.toStdString();
}

TEST(PreDraftAutomationSettings, ExcludedSenders)
{
    PreDraftAutomationSettings settings;
    settings.excludedSenders = {u"example.com"_s, u"ada@work.org"_s};
    struct Row {
        QString sender;
        bool excluded;
    };
    const std::vector<Row> rows{
        {u"bob@example.com"_s, true},
        {u"Bob <bob@deep.sub.example.com>"_s, true},
        {u"bob@myexample.com"_s, false},
        {u"ADA@WORK.ORG"_s, true},
        {u"ada@mail.work.org"_s, false},
        {u"Team"_s, false},
        {u"carl@other.org, bob@example.com"_s, false}, // only the first address counts
    };
    for (const Row& row : rows)
        EXPECT_EQ(settings.excludes(row.sender), row.excluded) << row.sender.toStdString();
}

TEST(PreDraftAutomationSettings, WorkingHoursInTheGivenZone)
{
    const QTimeZone zone(2 * 3600);
    // Takes a local time at UTC+2 and hands it on in UTC: 9:00 becomes 7:00. The settings have to
    // convert it back to the given zone, or the rows would be two hours off.
    const auto at = [&](int h, int m, int s = 0) { return QDateTime(QDate(2025, 6, 1), QTime(h, m, s), zone).toUTC(); };
    PreDraftAutomationSettings settings;
    EXPECT_TRUE(settings.withinHours(at(3, 0), zone)); // off: always
    settings.operatingHours = true;
    struct Row {
        qint64 start, end;
        QDateTime date;
        bool within;
    };
    // 540 to 1080 is 9:00 to 18:00, with the start included and the end not: 17:59:59 is within
    // and 18:00 is not. 1320 to 360 runs over midnight, from 22:00 to 6:00, so 23:30 and 5:59 are
    // within and noon is not.
    const std::vector<Row> rows{
        {540, 1080, at(8, 59), false}, {540, 1080, at(9, 0), true},    {540, 1080, at(17, 59, 59), true},
        {540, 1080, at(18, 0), false}, {1320, 360, at(23, 30), true},  {1320, 360, at(5, 59), true},
        {1320, 360, at(6, 0), false},  {1320, 360, at(12, 0), false},
    };
    for (const Row& row : rows) {
        settings.startMinute = row.start;
        settings.endMinute = row.end;
        EXPECT_EQ(settings.withinHours(row.date, zone), row.within) << row.start << " " << row.date.toString().toStdString();
    }
}

TEST(PreDraftAccountOptions, ReplyTone)
{
    struct Row {
        std::optional<bool> useLearnedStyle;
        ReplyTone global;
        bool learnedStyleEnabled;
        ReplyTone tone;
    };
    // With no choice for the account the global tone holds, except that personal falls back to
    // balanced while learned style is off. An explicit true gives personal even then, and an
    // explicit false gives balanced in place of a global personal.
    const std::vector<Row> rows{
        {std::nullopt, ReplyTone::formal, true, ReplyTone::formal},
        {std::nullopt, ReplyTone::formal, false, ReplyTone::formal},
        {std::nullopt, ReplyTone::personal, false, ReplyTone::balanced},
        {std::nullopt, ReplyTone::personal, true, ReplyTone::personal},
        {true, ReplyTone::formal, false, ReplyTone::personal},
        {false, ReplyTone::personal, true, ReplyTone::balanced},
    };
    for (const Row& row : rows)
        EXPECT_EQ((PreDraftAccountOptions{row.useLearnedStyle, {}, {}}.replyTone(row.global, row.learnedStyleEnabled)),
                  row.tone);
}

TEST(PreDraftAutomationSettings, StoredForm)
{
    PreDraftAutomationSettings settings;
    // The signature is left unset, so its key must be missing from the stored form. Reading that
    // form back has to give unset again, not an empty text.
    settings.accountOptions[u"acc"_s] = {true, u"de"_s, std::nullopt};
    const json::Json written = json::encode(settings);
    EXPECT_FALSE(written.contains("defaultLanguage"));
    EXPECT_FALSE(written["accountOptions"]["acc"].contains("signature"));
    EXPECT_EQ(json::decode<PreDraftAutomationSettings>(written), settings);

    settings.defaultLanguage = u"fr"_s;
    EXPECT_EQ(json::decode<PreDraftAutomationSettings>(json::encode(settings)), settings);

    json::Json withoutNotifications = written;
    // Notifications is a required key, so leaving it out is an error and does not fall back to a
    // default.
    withoutNotifications.erase("notifications");
    EXPECT_THROW(json::decode<PreDraftAutomationSettings>(withoutNotifications), json::JsonError);

    // All the options of an account may be absent, so an empty object reads as the defaults.
    EXPECT_EQ(json::decode<PreDraftAccountOptions>(json::Json::object()), PreDraftAccountOptions{});
}
