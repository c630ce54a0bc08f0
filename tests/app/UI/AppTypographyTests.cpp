/*
 * Checks how the app's typography finds and registers its two font weights and what it falls back
 * on. Most of the loading tests fill a temporary folder with files under chosen names, pass it to
 * AppTypography and ask for fonts; the first request registers them without a separate call. The
 * file name decides the weight, so one real face can serve for both.
 */
#include "Scrivla/UI/AppTypography.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

// The Comfortaa face Debian ships, copied under the given names.
bool makeFontsFolder(const QTemporaryDir& dir, const QStringList& names)
{
    // Both names get the same bold face, so a registered semibold proves the lookup by file name,
    // not the look of the glyphs. QFile::copy does not overwrite, so a repeated name makes this
    // return false.
    const QString source = QStringLiteral("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf");
    for (const QString& name : names) {
        if (!QFile::copy(source, dir.filePath(name)))
            return false;
    }
    return true;
}

} // namespace

TEST(AppTypography, RawValuesAndScalingStyle)
{
    EXPECT_EQ(AppTypography::rawValue(AppTypography::Weight::semibold), QStringLiteral("Comfortaa-SemiBold"));
    EXPECT_EQ(AppTypography::fromRawValue(QStringLiteral("Comfortaa-Bold")), AppTypography::Weight::bold);
    EXPECT_FALSE(AppTypography::fromRawValue(QStringLiteral("Comfortaa-Regular")));
    EXPECT_EQ(AppTypography::allWeights(), (QList{AppTypography::Weight::semibold, AppTypography::Weight::bold}));
    EXPECT_EQ(AppTypography::scalingStyle(28), AppTypography::TextStyle::largeTitle);
    // 28 is where largeTitle begins: 27.5 already falls to title2, which also covers 20.
    EXPECT_EQ(AppTypography::scalingStyle(27.5), AppTypography::TextStyle::title2);
    EXPECT_EQ(AppTypography::scalingStyle(20), AppTypography::TextStyle::title2);
}

TEST(AppTypography, RegistersOnlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeFontsFolder(dir, {QStringLiteral("Comfortaa-SemiBold.ttf"), QStringLiteral("Comfortaa-Bold.ttf")}));
    int attempts = 0;
    // The injected loader counts its calls and still registers the file, so two files make 2
    // attempts however often registration is requested.
    AppTypography typography({dir.path()}, [&](const QString& path) {
        ++attempts;
        return QFontDatabase::addApplicationFont(path);
    });
    typography.registerFonts();
    typography.registerFonts();
    (void)typography.font(AppTypography::Weight::bold, 20);
    EXPECT_EQ(attempts, 2); // one per weight, once
    EXPECT_EQ(typography.registeredWeights().size(), 2);
}

TEST(AppTypography, EachWeightFallsBackOnItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeFontsFolder(dir, {QStringLiteral("Comfortaa-SemiBold.ttf")}));
    AppTypography typography({dir.path()});
    const QFont bold = typography.font(AppTypography::Weight::bold, 15);
    const QFont semibold = typography.font(AppTypography::Weight::semibold, 20);
    EXPECT_EQ(typography.registeredWeights(), QSet{AppTypography::Weight::semibold});
    // The missing bold takes the system family but keeps the requested weight and size, and
    // semibold still gets its own face.
    EXPECT_EQ(bold.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_EQ(bold.pixelSize(), 15);
    EXPECT_EQ(semibold.family(), QStringLiteral("Comfortaa"));
    EXPECT_EQ(semibold.pixelSize(), 20);
}

TEST(AppTypography, WithoutSemiBoldTheFamilysBoldServes)
{
    // Debian's fonts-comfortaa: Bold, Regular and Light.
    QTemporaryDir dir;
    ASSERT_TRUE(makeFontsFolder(dir, {QStringLiteral("Comfortaa-Bold.ttf")}));
    AppTypography typography({dir.path()});
    const QFont semibold = typography.font(AppTypography::Weight::semibold, 22);
    EXPECT_EQ(typography.registeredWeights(), QSet{AppTypography::Weight::bold});
    EXPECT_EQ(semibold.family(), QStringLiteral("Comfortaa"));
    // QFont::family returns the requested name, while QFontInfo tells which font was matched, so
    // this shows that the family is really available.
    EXPECT_EQ(QFontInfo(semibold).family(), QStringLiteral("Comfortaa"));
    EXPECT_EQ(semibold.weight(), QFont::Bold);
    EXPECT_EQ(semibold.pixelSize(), 22);
}

TEST(AppTypography, FileThatIsNoFontFallsBack)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("Comfortaa-Bold.ttf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    // Closed before use so that the text is on disk when the loader reads it.
    broken.close();
    AppTypography typography({dir.path()});
    typography.registerFonts();
    // The attempt counts as made even though no weight was registered.
    EXPECT_TRUE(typography.registrationAttempted());
    EXPECT_TRUE(typography.registeredWeights().isEmpty());
}

TEST(AppTypography, CompactScale)
{
    struct Case {
        const QFont& font;
        int size;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {AppTypography::compactHeadline(), 13, QFont::DemiBold}, {AppTypography::compactBody(), 12, QFont::Normal},
        {AppTypography::compactBodyMedium(), 12, QFont::Medium}, {AppTypography::compactCaption(), 11, QFont::Normal},
        {AppTypography::compactCaptionMedium(), 11, QFont::Medium}, {AppTypography::compactFootnote(), 10, QFont::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.size);
        EXPECT_EQ(c.font.weight(), c.weight);
    }
    // Compares addresses: a second call hands out the same font object and does not build a new
    // one.
    EXPECT_EQ(&AppTypography::compactBody(), &AppTypography::compactBody());
}
