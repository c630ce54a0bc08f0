/*
 * Shows one account's learned writing style as a clickable row, with a block of details below it
 * while it is open. The static functions turn a LearnedStyle into wording, the constructor builds
 * the row once, and draw() fills it from m_content. The details are not updated in place: each
 * draw() discards the old block and, if the content is expanded, has makeDetails() build a new
 * one. A click does not open the row by itself. It emits the account ID, and the row opens or
 * closes when the owner passes content with a changed expanded flag to setContent().
 */
#include "LearnedProfileView.h"

#include "LearningViewParts.h"

#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::caption;
using LearningViewParts::captionFont;

namespace {

const QString separator = u" · "_s;
constexpr qreal chevronSide = 11;

// The row: the whole rectangle takes the click; the content is drawn by its
// children, which take no mouse events.
class ProfileRowButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so without this empty override the class
    // could not be instantiated.
    void paintEvent(QPaintEvent*) override {}
};

// The profile icon: the template image in teal, 16 square, centred on a
// 36-point rounded square of the same teal at 9 %.
class ProfileIcon final : public QWidget {
public:
    ProfileIcon() { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw an outline around the tinted square.
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::withOpacity(VelmTheme::teal(), 0.09));
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
        // The image starts at 10 because (36 − 16) / 2 = 10 leaves the same margin on all four
        // sides.
        NamedImage::paint(painter, QRectF(10, 10, 16, 16), u"WritingStyleIcon"_s, VelmTheme::teal());
    }
};

} // namespace

QString LearnedProfileView::languageName(const std::optional<QString>& code)
{
    if (!code || code->isEmpty())
        return u"Language varies"_s;
    const QString name = TranslationLanguages::name(*code);
    // A name that merely repeats the code counts as no name, so the row says "Language varies"
    // instead of showing a bare language code.
    return name.isEmpty() || name == *code ? u"Language varies"_s : name;
}

// Rates the sample by its size first and by found habits second. Up to 14 examples is "Still
// learning", even with a greeting and a closing. From 40 on, one of the two habits is enough for
// "Well established". What remains is "Good sample": 15 to 39 examples, or 40 and more with
// neither habit.
QString LearnedProfileView::quality(const LearnedStyle& style)
{
    if (style.count <= 14)
        return u"Still learning"_s;
    if (style.count >= 40 && (style.greeting || style.closing))
        return u"Well established"_s;
    return u"Good sample"_s;
}

QString LearnedProfileView::detailLine(const LearnedStyle& style)
{
    // A style without a language and with 20 examples reads "Language varies · 20 examples · Good
    // sample".
    return languageName(style.language) + separator + counted(style.count, u"example"_s, u"examples"_s) + separator
           + quality(style);
}

std::vector<LearnedProfileView::Measure> LearnedProfileView::measures(const LearnedStyle& style)
{
    // The limits belong to the longer class: 74 words is "Usually concise", 75 and 179 are
    // "Moderate", 180 is "Detailed".
    const QString length = style.averageWords < 75    ? u"Usually concise"_s
                           : style.averageWords < 180 ? u"Moderate"_s
                                                      : u"Detailed"_s;
    // Sentences have only two classes, so 14 words is "Short" and 15 or more is "Moderate". For
    // greeting and sign-off, value and detail test the same optional, so "Varies" is paired with
    // "No single habit yet".
    return {
        {u"Reply length"_s, length, u"About "_s + counted(style.averageWords, u"word"_s, u"words"_s)},
        {u"Sentences"_s, style.sentenceWords < 15 ? u"Short"_s : u"Moderate"_s,
         u"About "_s + counted(style.sentenceWords, u"word"_s, u"words"_s) + u" each"_s},
        {u"Greeting"_s, style.greeting.value_or(u"Varies"_s),
         style.greeting ? u"Your usual opening"_s : u"No single habit yet"_s},
        {u"Sign-off"_s, style.closing.value_or(u"Varies"_s),
         style.closing ? u"Your usual closing"_s : u"No single habit yet"_s},
    };
}

LearnedProfileView::LearnedProfileView(const Content& content, QWidget* parent) : QWidget(parent), m_content(content)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_row = new ProfileRowButton;
    m_row->setCursor(Qt::PointingHandCursor);
    m_row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* label = new QHBoxLayout(m_row);
    label->setContentsMargins(0, 8, 0, 8);
    label->setSpacing(12);
    auto* icon = new ProfileIcon;
    label->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Account names come from Mail: plain text.
    m_name = makePlainLabel(QString(), AppTypography::systemFont(14, QFont::DemiBold), VelmTheme::primaryText());
    m_detail = caption(QString());
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    label->addLayout(texts, 1);
    m_chevron = makeSymbolLabel(QString(), chevronSide, VelmTheme::secondaryText());
    label->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // Mouse events pass through to the row button beneath. Assistive tools skip these children
    // because draw() gives the button one accessible name with the account, language and count,
    // which would otherwise be announced twice.
    for (QWidget* child : std::initializer_list<QWidget*>{icon, m_name, m_detail, m_chevron}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibilityHidden(child);
    }
    m_column->addWidget(m_row);
    // The ID is read at the moment of the click, so it is the right one even after setContent()
    // has switched the row to another account.
    connect(m_row, &QAbstractButton::clicked, this, [this] { Q_EMIT clicked(m_content.accountID); });
    // Called directly because m_content already holds the content, and setContent() would return
    // early on an equal value. It must come after the widgets above exist.
    draw();
}

void LearnedProfileView::setContent(const Content& content)
{
    // The comparison covers every field, so a changed expanded flag alone causes a redraw, while
    // equal content leaves the open details widget in place.
    if (content == m_content)
        return;
    m_content = content;
    draw();
}

void LearnedProfileView::draw()
{
    const LearnedStyle& style = m_content.style;
    m_name->setText(m_content.name);
    m_detail->setText(detailLine(style));
    m_row->setAccessibleName(m_content.name + u", "_s + languageName(style.language) + u", "_s +
                             counted(style.count, u"usable example"_s, u"usable examples"_s)
                             + u", saved writing style"_s);
    setAccessibleValue(m_row, m_content.expanded ? u"Expanded"_s : u"Collapsed"_s);
    m_chevronName = m_content.expanded ? u"chevron.down"_s : u"chevron.right"_s;
    setSymbolLabel(m_chevron, m_chevronName, chevronSide, VelmTheme::secondaryText());
    // deleteLater() destroys the block only once control is back in the event loop. Hiding it
    // first keeps the old details from showing beside the new ones, and clearing the pointer makes
    // details() return null for a collapsed row.
    if (m_details) {
        m_details->hide();
        m_details->deleteLater();
        m_details = nullptr;
    }
    if (m_content.expanded) {
        m_details = makeDetails();
        m_column->addWidget(m_details);
    }
}

// Returns a widget without a parent; the caller has to put it into a layout, as draw() does, to
// give it an owner.
QWidget* LearnedProfileView::makeDetails() const
{
    const LearnedStyle& style = m_content.style;
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    // The left margin of 48 is the icon's 36 plus the row's spacing of 12, which lines the details
    // up with the account name. A change to either number has to be repeated here.
    column->setContentsMargins(48, 4, 0, 12);
    column->setSpacing(8);
    // Too few examples give a summary sentence in place of the grid, and the tone hint is left out
    // as well. The sample date and the closing note below appear in both cases.
    if (style.count < LearnedStyle::minimumCount) {
        column->addWidget(makeWrappingLabel(style.summary(), AppTypography::compactBody(), VelmTheme::primaryText()));
    } else {
        column->addWidget(caption(u"What Scrivla learned"_s));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        const std::vector<Measure> cells = measures(style);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            auto* cell = new QWidget;
            // An explicit minimum replaces the one the labels ask for, so a long greeting or
            // sign-off does not force its column wider.
            cell->setMinimumWidth(10);
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(2);
            QLabel* parts[] = {caption(cells[i].label),
                               makePlainLabel(cells[i].value, AppTypography::compactBodyMedium(),
                                              VelmTheme::primaryText()),
                               makePlainLabel(cells[i].detail, captionFont(), VelmTheme::tertiaryText())};
            // The three labels are hidden from assistive tools and read as one phrase through the
            // cell's accessible name.
            for (QLabel* part : parts) {
                stack->addWidget(part);
                setAccessibilityHidden(part);
            }
            cell->setAccessibleName(cells[i].label + u", "_s + cells[i].value + u", "_s + cells[i].detail);
            // Fills two columns row by row: index 1 goes to row 0, column 1, and index 2 to row 1,
            // column 0. The order of measures() therefore decides the places.
            grid->addWidget(cell, int(i / 2), int(i % 2), Qt::AlignTop | Qt::AlignLeft);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
        if (style.toneHint)
            column->addWidget(caption(*style.toneHint));
    }
    if (m_content.completedAt)
        column->addWidget(caption(u"Last sample "_s + localizedDateTime(*m_content.completedAt, QLocale(),
                                                                        QTimeZone::systemTimeZone(),
                                                                        LocalizedDateStyle::medium,
                                                                        LocalizedDateStyle::shortStyle)));
    column->addWidget(caption(u"Sample completion describes the scan. More varied examples give stronger evidence; "
                              u"it does not guarantee a perfect match."_s));
    return details;
}

} // namespace scrivla
