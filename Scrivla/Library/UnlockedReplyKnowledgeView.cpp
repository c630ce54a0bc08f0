/*
 * Builds the read-only view of what has been learned: a column of style cards, a line shown when
 * there are no cards, and the reply defaults with the signal count. The constructor creates the
 * permanent widgets once, connects the change signals of both stores to render(), and calls
 * render() for the first fill. Each render() throws the cards away and builds them anew from the
 * ready scans, while the permanent labels only get new text or visibility. Nothing read from the
 * stores is kept between redraws except in the widgets themselves.
 */
#include "UnlockedReplyKnowledgeView.h"

#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QBoxLayout>
#include <QLabel>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString separator = u" · "_s;

// Hands the label back so that naming fits inside an addWidget() call. The object names are the
// only handle on a card's labels, since no pointer to them is stored.
QLabel* named(QLabel* label, const QString& name)
{
    label->setObjectName(name);
    return label;
}

// The card comes back without a parent, so the caller must put it into a layout that will own it.
// The labels belong to the card through its own layout.
QWidget* makeStyleCard(const StyleLearningSource::ReadyScan& ready, const QDateTime& now)
{
    const LearnedStyle style = ready.scan.style(now);
    auto* card = new VelmGlassCard(10, false);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->addWidget(named(makePlainLabel(ready.label, AppTypography::systemFont(13, QFont::DemiBold),
                                            VelmTheme::primaryText()),
                             u"title"_s),
                       0, Qt::AlignVCenter);
    // The stretch takes up the spare width, which keeps the title at the left edge and the example
    // count at the right.
    heading->addStretch(1);
    heading->addWidget(named(makePlainLabel(counted(style.count, u"usable example"_s, u"usable examples"_s),
                                            AppTypography::systemFont(10), VelmTheme::secondaryText()),
                             u"examples"_s),
                       0, Qt::AlignVCenter);
    column->addLayout(heading);

    // Selectable, so that the user can copy it.
    QLabel* summary = makePlainLabel(style.summary(), AppTypography::systemFont(12), VelmTheme::primaryText());
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(named(summary, u"summary"_s));

    // A scan without a completion time gets no date line at all, so a search for the "learned"
    // child finds nothing on that card.
    if (ready.scan.completedAt) {
        const QString learned = localizedDateTime(*ready.scan.completedAt, QLocale(), QTimeZone::systemTimeZone(),
                                                  LocalizedDateStyle::medium, LocalizedDateStyle::shortStyle);
        column->addWidget(named(makePlainLabel(u"Learned "_s + learned, AppTypography::systemFont(10),
                                               VelmTheme::secondaryText()),
                                u"learned"_s));
    }
    return card;
}

// A line of the hairline colour at half its opacity.
QWidget* makeDivider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::withOpacity(VelmTheme::hairline(), 0.5));
    line->setPalette(palette);
    return line;
}

} // namespace

// With moreCare set, the result reads "<tone> · <length> · More care"; otherwise the last part is
// "Standard reasoning".
QString UnlockedReplyKnowledgeView::defaultsLine(const ReplyPreferences& preferences)
{
    return title(preferences.tone) + separator + title(preferences.length) + separator
        + (preferences.moreCare ? u"More care"_s : u"Standard reasoning"_s);
}

QString UnlockedReplyKnowledgeView::signalsLine(qint64 signals, bool learning)
{
    return counted(signals, u"saved reply-choice signal"_s, u"saved reply-choice signals"_s) + u" · "_s
        + (learning ? u"preference learning on"_s : u"preference learning off"_s);
}

// The preferences and the clock are kept by reference and the learning source as a plain pointer,
// so they must outlive the view. The learning source may be null.
UnlockedReplyKnowledgeView::UnlockedReplyKnowledgeView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_learning(inputs.learning), m_preferences(inputs.preferences), m_clock(inputs.clock)
{
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Keeps the column at the top when the view is taller than its content, instead of spreading
    // the spare height between the rows.
    column->setAlignment(Qt::AlignTop);

    // The cards get a container of their own so that one call can hide the whole group, and so
    // that render() can empty their layout without touching the other rows.
    auto* styles = new QWidget;
    m_styles = new QVBoxLayout(styles);
    m_styles->setContentsMargins(0, 0, 0, 0);
    m_styles->setSpacing(14);
    column->addWidget(styles);

    m_empty = makeWrappingLabel(emptyText, AppTypography::systemFont(12), VelmTheme::secondaryText());
    column->addWidget(m_empty);
    m_divider = makeDivider();
    column->addWidget(m_divider);
    m_defaultsHeading
        = makePlainLabel(u"Reply defaults"_s, AppTypography::systemFont(12, QFont::DemiBold), VelmTheme::primaryText());
    column->addWidget(m_defaultsHeading);
    m_defaults = makeWrappingLabel(QString(), AppTypography::systemFont(12), VelmTheme::secondaryText());
    column->addWidget(m_defaults);
    m_signals = makeWrappingLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText());
    column->addWidget(m_signals);

    connect(&m_preferences, &PreferencesStore::changed, this, &UnlockedReplyKnowledgeView::render);
    if (m_learning)
        connect(m_learning, &StyleLearningSource::changed, this, &UnlockedReplyKnowledgeView::render);
    // Must come last: render() uses the labels and the card layout created above.
    render();
}

void UnlockedReplyKnowledgeView::render()
{
    // The clock is read once, so the choice of ready scans and the figures on every card refer to
    // the same moment.
    const QDateTime now = m_clock.now();
    discardLayoutContents(m_styles);
    // The list holds plain pointers to the cards just discarded; left in place, cards() would hand
    // out widgets that are no longer part of the view.
    m_cards.clear();
    const QList<StyleLearningSource::ReadyScan> ready
        = m_learning ? m_learning->readyScans(now) : QList<StyleLearningSource::ReadyScan>();
    for (const StyleLearningSource::ReadyScan& scan : ready) {
        QWidget* card = makeStyleCard(scan, now);
        m_styles->addWidget(card);
        m_cards.append(card);
    }
    // Exactly one of the container and the empty line is set visible. The container already has a
    // parent here, so showing it does not open a separate window.
    m_styles->parentWidget()->setVisible(!ready.isEmpty());
    m_empty->setVisible(ready.isEmpty());
    m_defaults->setText(defaultsLine(m_preferences.value()));
    // Without a learning source the line states zero signals and learning off, rather than
    // disappearing.
    m_signals->setText(m_learning ? signalsLine(m_learning->learnedReplyChoiceCount(), m_learning->learnReplyChoices())
                                  : signalsLine(0, false));
}

} // namespace scrivla
