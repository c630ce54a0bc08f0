/*
 * Finds, registers and hands out the display fonts, and builds the fixed-size fonts taken from the
 * desktop's general font. Asking for a display font triggers registration, which runs once and
 * records, per weight, the family name that proved loadable. Later requests read that record and
 * fall back when a weight is missing.
 */
#include "AppTypography.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>

namespace scrivla {

namespace {

QFont::Weight qtWeight(AppTypography::Weight weight)
{
    return weight == AppTypography::Weight::bold ? QFont::Bold : QFont::DemiBold;
}

} // namespace

void setFontSize(QFont& font, qreal size)
{
    // Rounds to whole pixels, as setPixelSize takes an integer, and keeps at least 1 because Qt
    // rejects sizes of zero or less: 12.5 gives 13, 0.4 gives 1.
    font.setPixelSize(std::max(1, qRound(size)));
}

AppTypography::AppTypography(QStringList fontFolders, Registration registration)
    : m_fontFolders(std::move(fontFolders)), m_registration(std::move(registration))
{
    // An empty std::function would throw when called, so it is replaced here and registerFonts can
    // call it unchecked.
    if (!m_registration)
        m_registration = [](const QString& path) { return QFontDatabase::addApplicationFont(path); };
}

QStringList AppTypography::defaultFontFolders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/scrivla/Fonts")),
            QStringLiteral("/usr/share/fonts/truetype/comfortaa")};
}

QString AppTypography::rawValue(Weight weight)
{
    return weight == Weight::bold ? QStringLiteral("Comfortaa-Bold") : QStringLiteral("Comfortaa-SemiBold");
}

std::optional<AppTypography::Weight> AppTypography::fromRawValue(const QString& raw)
{
    for (Weight weight : allWeights()) {
        // The match is exact, including case; any other text ends in nullopt.
        if (rawValue(weight) == raw)
            return weight;
    }
    return std::nullopt;
}

QList<AppTypography::Weight> AppTypography::allWeights()
{
    return {Weight::semibold, Weight::bold};
}

AppTypography::TextStyle AppTypography::scalingStyle(qreal size)
{
    // The limit belongs to the larger style: 28 gives largeTitle, 27.9 gives title2.
    return size >= 28 ? TextStyle::largeTitle : TextStyle::title2;
}

void AppTypography::registerFonts()
{
    if (m_attempted)
        return;
    // Set before any file is looked at: a failed registration is not retried.
    m_attempted = true;
    for (Weight weight : allWeights()) {
        const QString fileName = rawValue(weight) + QStringLiteral(".ttf");
        QString path;
        for (const QString& folder : m_fontFolders) {
            const QFileInfo candidate(QDir(folder), fileName);
            if (candidate.isFile()) {
                path = candidate.absoluteFilePath();
                // The first folder holding the file settles it; later folders are not tried, even
                // if registering this file then fails.
                break;
            }
        }
        if (path.isEmpty())
            continue;
        const int id = m_registration(path);
        if (id < 0)
            continue;
        // The weight counts only when its face now loads by name.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        for (const QString& family : families) {
            QFont face(family);
            face.setWeight(qtWeight(weight));
            setFontSize(face, 16);
            // Qt silently substitutes another font for a family it cannot load. QFontInfo reports
            // the font really matched, so a differing name means this family is not usable.
            if (QFontInfo(face).family() == family) {
                m_registeredWeights.insert(weight);
                m_families.insert(weight, family);
                break;
            }
        }
    }
}

QFont AppTypography::font(Weight weight, qreal size)
{
    registerFonts();
    if (m_registeredWeights.contains(weight)) {
        // Uses the family name the file reported at registration, which need not equal the raw
        // value used as file name.
        QFont face(m_families.value(weight));
        face.setWeight(qtWeight(weight));
        setFontSize(face, size);
        return face;
    }
    // Some systems ship the family without its SemiBold (Debian's has Bold,
    // Regular and Light): its Bold keeps headings in one typeface.
    if (weight == Weight::semibold && m_registeredWeights.contains(Weight::bold))
        return font(Weight::bold, size);
    return systemFont(size, qtWeight(weight));
}

QFont AppTypography::systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    // Replaces the desktop's own text size, so just its family and remaining traits carry over.
    setFontSize(font, size);
    return font;
}

const QFont& AppTypography::compactHeadline()
{
    // Built on the first call, which needs a running QGuiApplication, and then kept: a later
    // change of the desktop font does not reach it. The other compact fonts work alike.
    static const QFont font = systemFont(13, QFont::DemiBold);
    return font;
}

const QFont& AppTypography::compactBody()
{
    static const QFont font = systemFont(12);
    return font;
}

const QFont& AppTypography::compactBodyMedium()
{
    static const QFont font = systemFont(12, QFont::Medium);
    return font;
}

const QFont& AppTypography::compactCaption()
{
    static const QFont font = systemFont(11);
    return font;
}

const QFont& AppTypography::compactCaptionMedium()
{
    static const QFont font = systemFont(11, QFont::Medium);
    return font;
}

const QFont& AppTypography::compactFootnote()
{
    static const QFont font = systemFont(10);
    return font;
}

} // namespace scrivla
