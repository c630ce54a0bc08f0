/*
 * Checks how values looked up by key in a bundle become a service address and version labels. Two
 * of the tests build a BundleInfo from a map written in the test, so their input is fixed. The
 * last one reads BundleInfo::main() instead and compares the app-wide helpers with it. Labels are
 * derived in two steps: first the version text, then a label around that text.
 */
#include "ScrivlaCore/Support/AppVersion.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {
using Values = std::map<QString, QString>;
}

TEST(BundleInfo, TheServiceURLFallsBackOnlyWhenTheFirstKeyIsMissing)
{
    const QString scrivla = u"https://scrivla.example"_s;
    const QString corvane = u"https://corvane.example"_s;
    EXPECT_EQ(BundleInfo(Values{{u"ScrivlaServiceURL"_s, scrivla}, {u"CorvaneServiceURL"_s, corvane}}).serviceURL(), scrivla);
    EXPECT_EQ(BundleInfo(Values{{u"CorvaneServiceURL"_s, corvane}}).serviceURL(), corvane);
    // A present but unusable first value is not replaced by the second.
    EXPECT_EQ(BundleInfo(Values{{u"ScrivlaServiceURL"_s, u"not a url"_s}, {u"CorvaneServiceURL"_s, corvane}}).serviceURL(),
              u"not a url"_s);
    // With neither key there, the result is no value rather than an empty string.
    EXPECT_EQ(BundleInfo(Values{{u"OtherKey"_s, scrivla}}).serviceURL(), std::nullopt);
}

TEST(AppVersion, EveryFormDerivesFromTheShortVersionStringOrUnknown)
{
    // A build number alone does not stand in for the version: 42 appears in none of the results.
    const BundleInfo none(Values{{u"CFBundleVersion"_s, u"42"_s}});
    EXPECT_EQ(versionText(none), u"Unknown"_s);
    EXPECT_EQ(shortVersionLabel(versionText(none)), u"vUnknown"_s);
    EXPECT_EQ(versionLabel(versionText(none)), u"Version Unknown"_s);
    EXPECT_EQ(productVersionLabel(versionText(none)), u"Scrivla Unknown"_s);

    const BundleInfo given(Values{{u"CFBundleShortVersionString"_s, u"2.4.1"_s}});
    EXPECT_EQ(shortVersionLabel(versionText(given)), u"v2.4.1"_s);
    EXPECT_EQ(versionLabel(versionText(given)), u"Version 2.4.1"_s);
    EXPECT_EQ(productVersionLabel(versionText(given)), u"Scrivla 2.4.1"_s);
}

TEST(AppVersion, TheProgramCarriesItsBuildVersion)
{
    EXPECT_EQ(BundleInfo::main().value(u"CFBundleShortVersionString"_s), appVersionText());
    // The label checks below would also hold for the fallback text, so this line rules it out.
    EXPECT_NE(appVersionText(), u"Unknown"_s);
    EXPECT_EQ(appShortVersionLabel(), u"v"_s + appVersionText());
    EXPECT_EQ(appVersionLabel(), u"Version "_s + appVersionText());
    EXPECT_EQ(appProductVersionLabel(), u"Scrivla "_s + appVersionText());
}
