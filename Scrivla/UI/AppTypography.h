#pragma once
// The program's display face (two weights of the open Comfortaa family,
// registered for this process only) with the desktop's general font as the
// fallback of each weight on its own, and the compact type scale that windows
// throughout the program share.
//
// Sizes are the layout's points; on this platform one point is one
// device-independent pixel, so fonts are sized in pixels to keep text and the
// layout's measures in proportion. Sizes stay fixed: Linux has no text-style
// scaling.

#include <QFont>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace scrivla {

class AppTypography {
public:
    enum class Weight { semibold, bold };
    // The text style a display size scales with where the platform scales
    // text: large title from 28 points on, the second title below.
    enum class TextStyle { largeTitle, title2 };

    // Registers a font file for this process; the id of the registered fonts,
    // or -1 when the file is not a font.
    using Registration = std::function<int(const QString& path)>;

    // Looks each weight's "<raw value>.ttf" up in `fontFolders`, in order.
    explicit AppTypography(QStringList fontFolders, Registration registration = {});

    // The program's "Fonts" data folder, then the folder of Debian's
    // fonts-comfortaa package.
    static QStringList defaultFontFolders();

    static QString rawValue(Weight weight);
    static std::optional<Weight> fromRawValue(const QString& raw);
    static QList<Weight> allWeights();
    static TextStyle scalingStyle(qreal size);

    // Registers the faces; only the first call does anything, so a failure
    // is never retried.
    void registerFonts();
    bool registrationAttempted() const { return m_attempted; }
    const QSet<Weight>& registeredWeights() const { return m_registeredWeights; }

    // The display face at `size`; SemiBold without its face takes the Bold
    // face; otherwise the desktop's general font at that size and weight
    // when the weight's face is not registered.
    QFont font(Weight weight, qreal size);

    // The compact type scale, each font built once.
    static const QFont& compactHeadline();     // 13 semibold
    static const QFont& compactBody();         // 12 regular
    static const QFont& compactBodyMedium();   // 12 medium
    static const QFont& compactCaption();      // 11 regular
    static const QFont& compactCaptionMedium(); // 11 medium
    static const QFont& compactFootnote();     // 10 regular

    // The desktop's general font at `size` points and `weight`.
    static QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

private:
    QStringList m_fontFolders;
    Registration m_registration;
    bool m_attempted = false;
    QSet<Weight> m_registeredWeights;
    QHash<Weight, QString> m_families;
};

// Sizes `font` to `size` points (device-independent pixels here).
void setFontSize(QFont& font, qreal size);

} // namespace scrivla
