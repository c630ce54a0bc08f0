/*
 * Builds the writing-style card once, then keeps it in step with the drafting model. User clicks
 * write to the model, and refresh() reads the model and the learning source back into every
 * control, so the widgets hold no choice of their own. The learning source may be null, which
 * counts as no ready styles and no permission to use them. styleRow() decides from four flags
 * which of the chips, the explanation or nothing is shown, and the chips are rebuilt only when
 * their list changes.
 */
#include "ComposerWritingStyleSection.h"

#include "ComposerStyle.h"
#include "NewEmailComposerView.h"

#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/ReplyAutomaticStyleToggle.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "Scrivla/UI/LabelText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

namespace {

const QFont& checkFont()
{
    static const QFont font = AppTypography::systemFont(9, QFont::DemiBold);
    return font;
}

template <typename T, std::size_t N>
std::vector<T> listOf(const std::array<T, N>& cases)
{
    return {cases.begin(), cases.end()};
}

} // namespace

// Chips need all three of applied, allowed and anyReady. If a style is ready and allowed but the
// switch is off, the row stays empty; if none is ready or use is not allowed, the explanation
// shows whatever the switch says. For example (true, true, true, false) gives chips with the hint,
// (false, true, true, false) gives nothing, and (true, true, false, false) gives the explanation.
ComposerWritingStyleSection::StyleRowState ComposerWritingStyleSection::styleRow(bool applied, bool allowed,
                                                                                 bool anyReady, bool oneSelected)
{
    if (applied && allowed && anyReady)
        return {StyleRow::chips, !oneSelected};
    if (!anyReady || !allowed)
        return {StyleRow::explanation, false};
    return {StyleRow::nothing, false};
}

ComposerWritingStyleSection::Chip::Chip(const StyleLearningSource::ReadyScan& scan, QWidget* parent)
    : QAbstractButton(parent), m_scan(scan)
{
    setText(literalLabel(scan.label));
    setCheckable(true);
    // Takes the label as it came from the scan, not the literalLabel() form stored as the button's
    // text.
    setAccessibleName(QStringLiteral("Writing style: ") + scan.label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new VelmButtonFocus(this, 14);
}

QSize ComposerWritingStyleSection::Chip::sizeHint() const
{
    // The check mark is a square as high as checkFont()'s line, followed by a gap of 5. It counts
    // only while checked, so the chip's width changes with its selection.
    const int check = isChecked() ? QFontMetrics(checkFont()).height() + 5 : 0;
    // Measures the same shownLabel() text in the same font that paintEvent() draws, between side
    // paddings of 10. If the two drift apart, the label gets clipped or leaves a gap.
    return {10 + check + QFontMetrics(smallFont()).horizontalAdvance(shownLabel(text())) + 10, 28};
}

void ComposerWritingStyleSection::Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // The half-unit inset keeps the 1-wide outline inside the widget, since a pen is centred on
    // its path. At a height of 28 the bounds are 27 high and the end radius is 13.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, selected ? VelmTheme::withOpacity(accentColor(), 0.13) : VelmTheme::white(0.035));
    painter.setPen(QPen(selected ? VelmTheme::withOpacity(accentColor(), 0.45) : VelmTheme::white(0.1), 1));
    painter.drawPath(capsule);
    const QColor foreground = selected ? accentColor() : mutedColor();
    qreal x = 10;
    if (selected) {
        const qreal side = QFontMetrics(checkFont()).height();
        SymbolImage::paint(painter, QRectF(x, (height() - side) / 2, side, side), QStringLiteral("checkmark"),
                           foreground);
        // Moves the text past the mark by the same amount sizeHint() reserved for it.
        x += side + 5;
    }
    painter.setFont(smallFont());
    painter.setPen(foreground);
    painter.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownLabel(text()));
}

ComposerWritingStyleSection::ComposerWritingStyleSection(NewEmailComposerView& view) : m_view(view)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QVBoxLayout;
    content->setSpacing(8);
    m_card = makeCard(12, content);
    outer->addWidget(m_card);
    // The pickers' callbacks below capture this reference, so the model must outlive the section's
    // use of them.
    DraftComposerModel& model = view.model();

    // 1. The header.
    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolLabel(QStringLiteral("waveform"), heading, headingFont(), VelmTheme::primaryText(),
                                      false));
    header->addStretch(1);
    auto* switchTitleLabel = makeLabel(switchTitle, smallFont(), VelmTheme::primaryText());
    header->addWidget(switchTitleLabel);
    m_switch = new VelmSwitch;
    m_switch->setAccessibleName(switchTitle);
    VelmControlSize::set(m_switch, ControlSize::small);
    header->addWidget(m_switch);
    content->addLayout(header);
    // Listens to clicked, not toggled: refresh() calls setChecked(), which emits toggled but not
    // clicked, so showing the model's state never writes back to it.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        assertMainThread();
        // The new setting goes in first, so that refreshContext() runs with it already in place.
        m_view.model().setApplyStyle(on);
        m_view.model().refreshContext();
    });

    // 2. The options.
    auto* options = new QHBoxLayout;
    options->setSpacing(10);
    m_auto = new ReplyAutomaticStyleToggle(autoTitle);
    m_auto->setToolTip(autoToolTip);
    options->addWidget(m_auto);
    connect(m_auto, &QAbstractButton::clicked, this, [this](bool on) { m_view.model().setAutomaticStyle(on); });
    m_tone = new CompactPreferencePicker<ReplyTone>(
        toneTitle, {[&model] { return model.tone(); }, [&model](const ReplyTone& tone) { model.setTone(tone); }},
        listOf(allCases(std::type_identity<ReplyTone>())),
        [&model](const ReplyTone& tone) { return NewEmailComposerView::toneTitle(tone, model.automaticStyle()); },
        150);
    m_length = new CompactPreferencePicker<ReplyLength>(
        lengthTitle,
        {[&model] { return model.length(); }, [&model](const ReplyLength& length) { model.setLength(length); }},
        listOf(allCases(std::type_identity<ReplyLength>())),
        [&model](const ReplyLength& length) {
            return NewEmailComposerView::lengthTitle(length, model.automaticStyle());
        },
        150);
    m_tone->setAccessibleName(toneTitle);
    m_length->setAccessibleName(lengthTitle);
    options->addWidget(m_tone);
    options->addWidget(m_length);
    options->addStretch(1);
    content->addLayout(options);

    // 3. The style row.
    m_chipRow = new QScrollArea;
    m_chipRow->setWidgetResizable(true);
    m_chipRow->setFrameShape(QFrame::NoFrame);
    m_chipRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow->viewport()->setAutoFillBackground(false);
    // A chip's height of 28 plus the chip layout's margins of 2 above and below.
    m_chipRow->setFixedHeight(28 + 4);
    auto* chips = new QWidget;
    m_chipLayout = new QHBoxLayout(chips);
    m_chipLayout->setContentsMargins(0, 2, 0, 2);
    m_chipLayout->setSpacing(8);
    // This stretch stays last and keeps the chips to the left; rebuildChips() inserts each chip
    // before it.
    m_chipLayout->addStretch(1);
    m_chipRow->setWidget(chips);
    chips->setAutoFillBackground(false);
    content->addWidget(m_chipRow);
    m_hint = makeLabel(chooseHint, smallFont(), mutedColor());
    content->addWidget(m_hint);
    m_explanation = makeLabel(explanation, smallFont(), mutedColor());
    m_explanation->setWordWrap(true);
    content->addWidget(m_explanation);
}

QList<StyleLearningSource::ReadyScan> ComposerWritingStyleSection::readyScans() const
{
    const StyleLearningSource* learning = m_view.learning();
    // Readiness is judged against the model's clock, so the list can change between calls with
    // time alone.
    return learning ? learning->readyScans(m_view.model().clock().now()) : QList<StyleLearningSource::ReadyScan>();
}

void ComposerWritingStyleSection::rebuildChips(const QList<StyleLearningSource::ReadyScan>& scans)
{
    // An unchanged list keeps the existing chips, along with their focus and pressed state,
    // through routine refreshes.
    if (scans == m_shownScans)
        return;
    m_shownScans = scans;
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const StyleLearningSource::ReadyScan& scan : scans) {
        auto* chip = new Chip(scan);
        // m_chips.size() is the number of chips already placed, so the first goes to index 0, the
        // second to 1, and the order of the scans is kept.
        m_chipLayout->insertWidget(int(m_chips.size()), chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
        // Copied for the lambda, which runs long after the loop's reference to the scan has gone.
        const QString accountID = scan.accountID;
        connect(chip, &QAbstractButton::clicked, this, [this, accountID] {
            assertMainThread();
            // The model ignores its own account; the chip stays selected.
            m_view.model().setStyleAccountID(accountID);
            // A click on the selected chip has already unchecked it, as it is a checkable button;
            // reading the model back checks it again and clears the others.
            refresh();
        });
    }
}

void ComposerWritingStyleSection::refresh()
{
    const DraftComposerModel& model = m_view.model();
    const StyleLearningSource* learning = m_view.learning();
    const QList<StyleLearningSource::ReadyScan> scans = readyScans();
    const bool allowed = learning && learning->useStyle();
    const bool anyReady = !scans.isEmpty();

    // Disabling the card disables everything in it. The setEnabled() calls below still record each
    // control's own state, which takes effect once the card is enabled again.
    m_card->setEnabled(!m_view.composition().isBusy());
    // Shows off when learned styles cannot be used, even if the model's applyStyle() is true; the
    // model's choice is left as it is.
    m_switch->setChecked(model.applyStyle() && allowed && anyReady);
    m_switch->setEnabled(allowed && anyReady);
    m_auto->setChecked(model.automaticStyle());
    m_tone->refresh();
    m_length->refresh();
    m_tone->setEnabled(!model.automaticStyle());
    m_length->setEnabled(!model.automaticStyle());

    const bool oneSelected = std::ranges::any_of(
        scans, [&model](const StyleLearningSource::ReadyScan& scan) { return scan.accountID == model.styleAccountID(); });
    const StyleRowState state = styleRow(model.applyStyle(), allowed, anyReady, oneSelected);
    // Outside the chips state an empty list is passed, which deletes the chips instead of only
    // hiding them.
    rebuildChips(state.row == StyleRow::chips ? scans : QList<StyleLearningSource::ReadyScan>());
    for (Chip* chip : std::as_const(m_chips)) {
        chip->setChecked(chip->scan().accountID == model.styleAccountID());
        // Checking alters the width from sizeHint(), and the layout would keep the old one unless
        // told.
        chip->updateGeometry();
    }
    m_chipRow->setVisible(state.row == StyleRow::chips);
    m_hint->setVisible(state.hint);
    m_explanation->setVisible(state.row == StyleRow::explanation);
}

} // namespace scrivla
