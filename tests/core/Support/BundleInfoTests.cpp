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
    EXPECT_EQ(BundleInfo(Values{{u"OtherKey"_s, scrivla}}).serviceURL(), std::nullopt);
}
