/*
 * Builds labels that show their text literally, and the page heading made from two of them. Both
 * label makers share one setup step for format, font and colour; the wrapping one uses a label
 * class with its own size hints, so that a layout can offer a full line first and shrink it later.
 * The heading owns both labels as child widgets.
 */
#include "VelmPageHeading.h"

#include "AppTypography.h"
#include "VelmTheme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

namespace {

class WrappingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        // One pixel more than the text and margins measure, so the line still fits at exactly the
        // hinted width.
        const int width = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 1;
        return {width, heightForWidth(width)};
    }

    QSize minimumSizeHint() const override
    {
        int widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, fontMetrics().horizontalAdvance(word));
        const QMargins margins = contentsMargins();
        // The longest word sets the least width, up to 120 pixels before margins: a longest word
        // of 75 gives 75, one of 300 gives 120. The height is what the text needs when wrapped
        // that narrowly.
        const int width = std::min(widest, 120) + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }
};

void setUp(QLabel* label, const QString& text, const QFont& font, const QColor& color)
{
    // Turns off Qt's automatic detection of rich text, so markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    // Inside a button a child draws with the button's text role unless told
    // otherwise, which would drop the colour set here.
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace

QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setUp(label, text, font, color);
    return label;
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new WrappingLabel(parent);
    setUp(label, text, font, color);
    label->setWordWrap(true);
    return label;
}

VelmPageHeading::VelmPageHeading(const QString& title, const QString& subtitle, AppTypography& typography, QWidget* parent)
    : QWidget(parent)
{
    QFont titleFont = typography.font(AppTypography::Weight::semibold, 24);
    // Absolute spacing is in pixels per character: a title of 20 characters comes out about 6
    // pixels narrower.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    m_title = makePlainLabel(title, titleFont, VelmTheme::primaryText(), this);
    m_subtitle = makeWrappingLabel(subtitle, AppTypography::systemFont(11), VelmTheme::secondaryText(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

} // namespace scrivla
