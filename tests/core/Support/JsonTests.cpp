#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::json;

namespace {

enum class Colour { red, deepBlue };
QString rawValue(Colour c) { return c == Colour::red ? QStringLiteral("red") : QStringLiteral("deepBlue"); }
std::optional<Colour> fromRawValue(std::type_identity<Colour>, const QString& raw)
{
    if (raw == u"red")
        return Colour::red;
    if (raw == u"deepBlue")
        return Colour::deepBlue;
    return std::nullopt;
}

struct Sample {
    QUuid id;
    QString name;
    qint64 count = 0;
    std::optional<QDateTime> seen;
    Colour colour = Colour::red;
    std::vector<QString> tags;

    bool operator==(const Sample&) const = default;

    Json toJson() const
    {
        return ObjectWriter()
            .set("id", id)
            .set("name", name)
            .set("count", count)
            .setOptional("seen", seen)
            .set("colour", colour)
            .set("tags", tags)
            .take();
    }
    static Sample fromJson(const Json& value)
    {
        const ObjectReader r(value);
        return {r.required<QUuid>("id"), r.required<QString>("name"), r.required<qint64>("count"),
                r.optional<QDateTime>("seen"), r.required<Colour>("colour"), r.required<std::vector<QString>>("tags")};
    }
};

const char* const goodId = "\"0F8FAD5B-D9CB-469F-A165-70867728950E\"";

QByteArray doc(const std::string& body)
{
    return QByteArray::fromStdString(body);
}

} // namespace

TEST(Json, WritesFieldsInDeclaredOrderAndOmitsAbsentOptionals)
{
    Sample sample{QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")), QStringLiteral("Zoë"),
                  9007199254740993LL, std::nullopt, Colour::deepBlue, {QStringLiteral("a")}};
    EXPECT_EQ(encodeToBytes(sample),
              QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Zoë","count":9007199254740993,)"
                         R"("colour":"deepBlue","tags":["a"]})"));
    EXPECT_EQ(decodeFromBytes<Sample>(encodeToBytes(sample)), sample);
}

TEST(Json, DatesAreSecondsSinceTwoThousandOne)
{
    const QDateTime reference = QDateTime::fromString(QStringLiteral("2001-01-01T00:00:00Z"), Qt::ISODate);
    EXPECT_EQ(toReferenceSeconds(reference), 0.0);
    const QDateTime later = QDateTime::fromString(QStringLiteral("2001-01-02T00:00:01.5Z"), Qt::ISODate);
    EXPECT_EQ(toReferenceSeconds(later), 86401.5);
    EXPECT_EQ(fromReferenceSeconds(-1.0), reference.addSecs(-1));
    EXPECT_EQ(decode<QDateTime>(Json(86401.5)), later);
}

TEST(Json, DatesOutsideTheRangeOfQDateTimeAreRefused)
{
    for (const double seconds : {1e300, -1e300, 9.3e15, -9.3e15}) {
        try {
            decode<QDateTime>(Json(seconds));
            ADD_FAILURE() << seconds << " was read as a date";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.code(), JsonErrorCase::invalidValue) << seconds;
        }
    }
    EXPECT_TRUE(decode<QDateTime>(Json(1e13)).isValid());
}

struct DecodeCase {
    const char* name;
    std::string body;
    std::optional<JsonErrorCase> error; // no value: decodes
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class JsonDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JsonDecodeTable, FollowsTheReadingRules)
{
    const DecodeCase& c = GetParam();
    if (!c.error) {
        EXPECT_NO_THROW(decodeFromBytes<Sample>(doc(c.body)));
        return;
    }
    try {
        decodeFromBytes<Sample>(doc(c.body));
        FAIL() << "decoded";
    } catch (const JsonError& error) {
        EXPECT_EQ(error.code(), *c.error) << error.detail().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonDecodeTable,
    ::testing::Values(
        DecodeCase{"complete", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1,"seen":3.5,"colour":"red","tags":[]})", {}},
        DecodeCase{"unknownKeysIgnored", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1,"colour":"red","tags":[],"extra":{"x":1}})", {}},
        DecodeCase{"nullOptionalIsAbsent", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1,"seen":null,"colour":"red","tags":[]})", {}},
        DecodeCase{"lowerCaseUuidAccepted", R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"n","count":1,"colour":"red","tags":[]})", {}},
        DecodeCase{"integralDoubleIsInteger", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":2.0,"colour":"red","tags":[]})", {}},
        DecodeCase{"missingRequired", std::string(R"({"id":)") + goodId + R"(,"count":1,"colour":"red","tags":[]})", JsonErrorCase::missingKey},
        DecodeCase{"nullRequired", std::string(R"({"id":)") + goodId + R"(,"name":null,"count":1,"colour":"red","tags":[]})", JsonErrorCase::missingKey},
        DecodeCase{"unknownEnum", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1,"colour":"green","tags":[]})", JsonErrorCase::unknownEnumValue},
        DecodeCase{"wrongType", std::string(R"({"id":)") + goodId + R"(,"name":1,"count":1,"colour":"red","tags":[]})", JsonErrorCase::wrongType},
        DecodeCase{"fractionalInteger", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1.5,"colour":"red","tags":[]})", JsonErrorCase::wrongType},
        DecodeCase{"integerTooLarge", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":9223372036854775808,"colour":"red","tags":[]})", JsonErrorCase::outOfRange},
        DecodeCase{"badElementFailsWhole", std::string(R"({"id":)") + goodId + R"(,"name":"n","count":1,"colour":"red","tags":["a",2]})", JsonErrorCase::wrongType},
        DecodeCase{"badUuid", R"({"id":"not-a-uuid","name":"n","count":1,"colour":"red","tags":[]})", JsonErrorCase::invalidValue},
        DecodeCase{"notAnObject", R"([1,2])", JsonErrorCase::wrongType},
        DecodeCase{"malformed", R"({"id":)", JsonErrorCase::malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Json, IntegersStayExactTo64Bits)
{
    EXPECT_EQ(decode<qint64>(parse("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(decode<qint64>(parse("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(decode<quint64>(parse("18446744073709551615")), std::numeric_limits<quint64>::max());
    EXPECT_THROW(decode<int>(parse("2147483648")), JsonError);
    EXPECT_THROW(decode<quint32>(parse("-1")), JsonError);
}

TEST(Json, DataIsBase64)
{
    EXPECT_EQ(encode(QByteArray("\x00\xff", 2)), Json("AP8="));
    EXPECT_EQ(decode<QByteArray>(Json("AP8=")), QByteArray("\x00\xff", 2));
    EXPECT_THROW(decode<QByteArray>(Json("**")), JsonError);
}

TEST(Json, SortedSerializationSortsEveryNestedObject)
{
    Json value = Json::object();
    value["zeta"] = 1;
    value["alpha"] = Json::array({"\u00e9"});
    value["mid"] = Json::object();
    value["mid"]["b"] = true;
    value["mid"]["a"] = nullptr;
    EXPECT_EQ(serialize(value), QByteArray(R"({"zeta":1,"alpha":["é"],"mid":{"b":true,"a":null}})"));
    EXPECT_EQ(serializeSorted(value), QByteArray(R"({"alpha":["é"],"mid":{"a":null,"b":true},"zeta":1})"));
}

TEST(Json, StringsKeepALeadingZeroWidthNoBreakSpace)
{
    EXPECT_EQ(decode<QString>(parse("\"\\ufeffkey\"")), QChar(0xFEFF) + QStringLiteral("key"));
    EXPECT_EQ(decode<QString>(parse("\"\xEF\xBB\xBFkey\"")), QChar(0xFEFF) + QStringLiteral("key"));
}

TEST(Json, RawMembersAreTheTextAsWritten)
{
    const struct {
        QByteArray text;
        std::vector<std::pair<QByteArray, QByteArray>> members;
    } cases[] = {
        {"{}", {}},
        {" \n{ } ", {}},
        {"\xEF\xBB\xBF{\"a\":1}", {{"\"a\"", "1"}}},
        {"{ \"a\" :\t-1.50e+3 ,\"b\":true,\"c\":null}", {{"\"a\"", "-1.50e+3"}, {"\"b\"", "true"}, {"\"c\"", "null"}}},
        {R"({"k\"}":"v,\\",  "n":{"x":[1,{"y":"]}"}],"z":{}}})",
         {{R"("k\"}")", R"("v,\\")"}, {R"("n")", R"({"x":[1,{"y":"]}"}],"z":{}})"}}},
        {R"({"a":[ ],"a":[1 , 2]})", {{R"("a")", "[ ]"}, {R"("a")", "[1 , 2]"}}},
    };
    for (const auto& [text, members] : cases) {
        std::vector<std::pair<QByteArray, QByteArray>> found;
        for (const RawMember& member : rawMembers(text))
            found.emplace_back(member.key, member.value);
        EXPECT_EQ(found, members) << text.toStdString();
    }
    EXPECT_THROW(rawMembers("{\"a\":1,}"), JsonError);
    EXPECT_THROW(rawMembers("[1]"), JsonError);
}

TEST(Json, NestingIsCountedOutsideStrings)
{
    EXPECT_FALSE(nestsDeeperThan(R"({"a":[[{}]]})", 4));
    EXPECT_TRUE(nestsDeeperThan(R"({"a":[[{}]]})", 3));
    EXPECT_FALSE(nestsDeeperThan(R"({"a":"[[[\"{{{"})", 1));
    EXPECT_FALSE(nestsDeeperThan("[]]]]][]", 1));
    EXPECT_TRUE(nestsDeeperThan("]]]][[", 1)) << "stray closers do not hide later openers";
}
