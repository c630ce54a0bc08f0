/*
 * Checks and applies the pre-draft settings and converts them to and from JSON. Typed exclusions
 * are normalised by exclusion(), valid() accepts only entries already in that form, and excludes()
 * relies on it by comparing them directly with a sender's address and domain. The working hours
 * are minutes of the local day, and the window may run past midnight. Reading JSON does not call
 * valid(), so the caller has to.
 */
#include "PreDraftAutomationSettings.h"

#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

namespace {

constexpr qsizetype exclusionByteLimit = 254;

bool isMinuteOfDay(qint64 minute)
{
    return minute >= 0 && minute <= 1439;
}

} // namespace

const QStringList& PreDraftAutomationSettings::languages()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs"),
                                   QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("it")};
    return codes;
}

bool PreDraftAutomationSettings::valid() const
{
    if (intervalMinutes != 1 && intervalMinutes != 3 && intervalMinutes != 5)
        return false;
    if (!isMinuteOfDay(startMinute))
        return false;
    // Equal bounds are refused because withinHours would treat them as a window that passes
    // midnight and covers the whole day.
    if (!isMinuteOfDay(endMinute) || endMinute == startMinute)
        return false;
    if (defaultSignature.size() > signatureLimit)
        return false;
    if (defaultLanguage && !languages().contains(*defaultLanguage))
        return false;
    if (accountOptions.size() > accountOptionsLimit)
        return false;
    for (const auto& [account, options] : accountOptions)
        if (!options.valid())
            return false;
    if (excludedSenders.size() > exclusionsLimit)
        return false;
    // An entry must be its own normal form: "example.com" passes, while "@Example.com" fails
    // because it would be stored differently.
    for (const QString& entry : excludedSenders)
        if (exclusion(entry) != entry)
            return false;
    return true;
}

std::optional<QString> PreDraftAutomationSettings::exclusion(const QString& text)
{
    // An optional local part with "@", then a domain with at least one dot and a last label of 2
    // to 63 letters. The anchors make the search cover the whole text.
    static const FixedPattern pattern(QStringLiteral(
        "^(?:[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@)?[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?\\.[a-z]{2,63}\\z"));
    QString normal = text::lowercased(text::trimmed(text));
    if (normal.startsWith(u'@'))
        normal.remove(0, 1);
    // The limit counts UTF-8 bytes, not UTF-16 units.
    if (normal.toUtf8().size() > exclusionByteLimit)
        return std::nullopt;
    // The pattern allows dots inside the domain and would accept "a..b.com", so consecutive dots
    // need their own test.
    if (!pattern.foundIn(normal) || normal.contains(QStringLiteral("..")))
        return std::nullopt;
    return normal;
}

bool PreDraftAutomationSettings::excludes(const QString& sender) const
{
    // A sender from which no address can be read is never excluded.
    const auto address = InboxPreDraftPolicy::address(sender);
    if (!address)
        return false;
    const QString domain = address->sliced(address->indexOf(u'@') + 1);
    for (const QString& entry : excludedSenders) {
        // An entry with "@" matches only that exact address. A domain entry also covers
        // subdomains: "example.com" matches "mail.example.com" but not "notexample.com", because
        // the dot is part of the comparison.
        if (entry.contains(u'@')) {
            if (entry == *address)
                return true;
        } else if (entry == domain || domain.endsWith(u'.' + entry)) {
            return true;
        }
    }
    return false;
}

bool PreDraftAutomationSettings::withinHours(const QDateTime& date, const QTimeZone& zone) const
{
    if (!operatingHours)
        return true;
    const QTime local = date.toTimeZone(zone).time();
    // Seconds are ignored, so 17:59:59 is minute 1079 and still inside a window ending at 1080.
    const qint64 minute = qint64(local.hour()) * 60 + local.minute();
    if (startMinute < endMinute)
        return startMinute <= minute && minute < endMinute;
    // The window passes midnight: with start 1320 and end 360, minutes 1380 and 300 are inside and
    // 720 is outside.
    return minute >= startMinute || minute < endMinute;
}

json::Json PreDraftAutomationSettings::toJson() const
{
    return json::ObjectWriter()
        .set("intervalMinutes", intervalMinutes)
        .set("smartFiltering", smartFiltering)
        .set("excludedSenders", excludedSenders)
        .set("operatingHours", operatingHours)
        .set("startMinute", startMinute)
        .set("endMinute", endMinute)
        .set("notifications", notifications)
        .setOptional("defaultLanguage", defaultLanguage)
        .set("defaultSignature", defaultSignature)
        .set("accountOptions", accountOptions)
        .take();
}

PreDraftAutomationSettings PreDraftAutomationSettings::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Only the default language may be absent. Designated initialisers must keep the declaration
    // order of the members.
    return {
        .intervalMinutes = reader.required<qint64>("intervalMinutes"),
        .smartFiltering = reader.required<bool>("smartFiltering"),
        .excludedSenders = reader.required<QStringList>("excludedSenders"),
        .operatingHours = reader.required<bool>("operatingHours"),
        .startMinute = reader.required<qint64>("startMinute"),
        .endMinute = reader.required<qint64>("endMinute"),
        .notifications = reader.required<bool>("notifications"),
        .defaultLanguage = reader.optional<QString>("defaultLanguage"),
        .defaultSignature = reader.required<QString>("defaultSignature"),
        .accountOptions = reader.required<std::map<QString, PreDraftAccountOptions>>("accountOptions"),
    };
}

} // namespace scrivla
