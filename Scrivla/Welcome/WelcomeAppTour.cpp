/*
 * Plays a four-stage demo of answering a mail, built from fixed sample texts. Its state is the
 * stage, the chosen answer and whether the sample was pasted. Buttons change that state through
 * small methods that end in refresh, which restyles the tabs, rewrites the texts and calls
 * rebuildPanel to replace the panel's content. A stage change goes through setStage, which first
 * lays a picture of the old look over the widget and fades it out. The chosen answer survives a
 * stage change, while the pasted flag is cleared.
 */
#include "WelcomeAppTour.h"

#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"
#include "WelcomeSteps.h"

#include "Platform/DisplayPreferences/DisplayPreferences.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla {

namespace {

const QColor& secondary()
{
    return VelmTheme::secondaryText();
}

// The demo's ground: the brand gradient at 22 % with a 1-point border of
// white at 12 %.
class TourPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        painter.setOpacity(0.22);
        painter.fillPath(path, VelmTheme::brandGradient(QRectF(rect())));
        // The opacity multiplies whatever is drawn next, so it goes back to 1 before the border.
        // Left at 0.22, the 12 % white would come out at about 2.6 %.
        painter.setOpacity(1);
        strokeInnerBorder(painter, QRectF(rect()), 18, VelmTheme::white(0.12));
    }
};

// A borderless button with rounded corners, its text and ground given.
QPushButton* roundedButton(const QString& title, const QFont& font, int inset, int radius, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // Stored on the button so that colourRounded can write the complete style sheet again later
    // from the button and two colours alone.
    button->setProperty("inset", inset);
    button->setProperty("radius", radius);
    return button;
}

// Replaces the button's whole style sheet, so geometry and colours are written together on each
// call. It expects a button from roundedButton; without the two properties both radius and padding
// would read as 0. HexArgb keeps the alpha in the colour text: black at 0.85 becomes #d9000000,
// where the plain form would lose the translucency.
void colourRounded(QPushButton* button, const QColor& text, const QColor& ground)
{
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: %2px 4px; color: %3; "
                                         "background: %4; }")
                              .arg(button->property("radius").toInt())
                              .arg(button->property("inset").toInt())
                              .arg(text.name(QColor::HexArgb), ground.name(QColor::HexArgb)));
}

QPushButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(WelcomeLook::font(11, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(WelcomeLook::textButtonStyle(WelcomeLook::cream()));
    return button;
}

// A symbol and a text in colours of their own.
QWidget* symbolRow(const QString& symbol, const QColor& tint, qreal side, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeSymbolLabel(symbol, side, tint, row));
    // Takes over a label that the caller may have made without a parent; from here on the row owns
    // it and deletes it with itself.
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::white(0.1));
    line->setPalette(palette);
    return line;
}

QFont rounded(qreal size)
{
    // The style hint matters only when the font's family cannot be matched, where it steers Qt to
    // a sans-serif substitute.
    QFont font = WelcomeLook::font(size, QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

const std::array<QString, WelcomeAppTour::stageCount>& WelcomeAppTour::titles()
{
    // Built on the first call and kept for the program's lifetime, so returning a reference is
    // sound. The index is the stage, starting at 0, and the order has to agree with the cases in
    // instruction and rebuildPanel.
    static const std::array<QString, stageCount> values{
        QStringLiteral("Open a reply in Mail"), QStringLiteral("Bring up Scrivla"),
        QStringLiteral("Give it a few words"), QStringLiteral("Review. Paste. You’re done.")};
    return values;
}

QString WelcomeAppTour::sampleInstruction(QuickReplyIntent intent)
{
    // The default branch serves confirm and would also serve an intent without a sample of its
    // own. sampleReply divides the cases in the same way, so an instruction and its reply stay a
    // matching pair; a new case belongs in both.
    switch (intent) {
    case QuickReplyIntent::decline:
        return QStringLiteral("Reply nicely, Saturday doesn’t work");
    case QuickReplyIntent::details:
        return QStringLiteral("Reply nicely, ask about time and place");
    default:
        return QStringLiteral("sat is ok");
    }
}

QString WelcomeAppTour::sampleReply(QuickReplyIntent intent)
{
    // Used twice: as the reply shown beneath the quick answers in stage 2, and as the text that
    // pasteSample puts into the mail in stage 3. Both take the same m_intent, so the pasted text
    // is the one seen before.
    switch (intent) {
    case QuickReplyIntent::decline:
        return QStringLiteral("Hi Alex,\n\nThanks for getting in touch! Unfortunately, Saturday doesn’t work for me. "
                              "Would another day suit you?\n\nLooking forward to catching up.");
    case QuickReplyIntent::details:
        return QStringLiteral("Hi Alex,\n\nSaturday could work! What time were you thinking, and where would you like "
                              "to meet?\n\nLooking forward to catching up.");
    default:
        return QStringLiteral("Hi Alex,\n\nThanks for reaching out! Saturday works perfectly for me. It’ll be lovely "
                              "to catch up and hear what you’ve been up to.\n\nLooking forward to seeing you!");
    }
}

// Builds the frame that stays the same through all stages: heading, tabs, an empty panel, the
// instruction row, the links and the footer. Labels that depend on the stage start empty and are
// filled by the refresh at the end. The shortcut is display text taken at creation and is not
// followed afterwards. display may be null, which counts as Reduce Motion off.
WelcomeAppTour::WelcomeAppTour(std::optional<QString> shortcut, AppTypography& typography,
                               platform::DisplayPreferences* display, QWidget* parent)
    : QWidget(parent), m_shortcut(std::move(shortcut)), m_typography(typography), m_display(display)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);

    QFont heading = typography.font(AppTypography::Weight::semibold, 30);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    column->addWidget(WelcomeLook::label(QStringLiteral("A little lift.\nIn four easy steps."), heading, Qt::white,
                                         true, this));

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    for (int i = 0; i < stageCount; ++i) {
        QPushButton* tab = roundedButton(QString::number(i + 1), WelcomeLook::font(12, QFont::DemiBold), 10, 10, this);
        // The button itself shows only a digit, so the accessible name carries the meaning: index
        // 0 reads "Step 1: Open a reply in Mail".
        tab->setAccessibleName(QStringLiteral("Step %1: %2").arg(i + 1).arg(titles()[std::size_t(i)]));
        connect(tab, &QPushButton::clicked, this, [this, i] { showStage(i); });
        tabs->addWidget(tab, 1);
        m_tabs[std::size_t(i)] = tab;
    }
    column->addLayout(tabs);

    m_panel = new TourPanel(this);
    // Short stages leave the panel at 240, so the controls below it move less between stages;
    // taller content can still stretch it.
    m_panel->setMinimumHeight(240);
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(16, 16, 16, 16);
    panel->setSpacing(13);
    column->addWidget(m_panel);

    auto* instructionRow = new QHBoxLayout;
    instructionRow->setSpacing(10);
    m_number = WelcomeLook::label(QString(), WelcomeLook::font(12, QFont::Medium), WelcomeLook::cream(), false, this);
    m_number->setContentsMargins(0, 3, 0, 0);
    instructionRow->addWidget(m_number, 0, Qt::AlignTop);
    auto* instructionText = new QVBoxLayout;
    instructionText->setSpacing(6);
    m_stageTitle = WelcomeLook::label(QString(), WelcomeLook::font(15, QFont::Medium), Qt::white, true, this);
    m_instruction = WelcomeLook::label(QString(), WelcomeLook::font(12), VelmTheme::white(0.6), true, this);
    instructionText->addWidget(m_stageTitle);
    instructionText->addWidget(m_instruction);
    instructionRow->addLayout(instructionText, 1);
    column->addLayout(instructionRow);

    auto* controls = new QHBoxLayout;
    m_previous = linkButton(QStringLiteral("Previous"), this);
    m_forward = linkButton(QString(), this);
    connect(m_previous, &QPushButton::clicked, this, &WelcomeAppTour::previousStage);
    connect(m_forward, &QPushButton::clicked, this, &WelcomeAppTour::nextStage);
    controls->addWidget(m_previous);
    controls->addStretch(1);
    controls->addWidget(m_forward);
    column->addLayout(controls);
    column->addWidget(divider(this));

    column->addWidget(new SymbolLabel(QStringLiteral("paperclip"),
                                      QStringLiteral("Add facts with Documents, or capture your full screen with "
                                                     "Capture Context."),
                                      WelcomeLook::font(11), VelmTheme::white(0.5), true, this));
    column->addWidget(WelcomeLook::label(
        QStringLiteral("This demo stays local. Real generation sends the selected email, instructions and approved "
                       "context to Scrivla’s AI service."),
        WelcomeLook::font(10), VelmTheme::tertiaryText(), true, this));

    // One animation object serves every stage change. Running from 1.0 to 0.0 lets its value be
    // used directly as the cover's opacity.
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Both tests matter: there is a cover only during a fade, and its opacity lives in the
        // graphics effect attached by setStage.
        if (m_fadeCover)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_fadeCover->graphicsEffect()))
                effect->setOpacity(value.toReal());
    });
    // Runs only when a fade reaches its end. QVariantAnimation does not emit finished on stop,
    // which is why setStage disposes of an interrupted fade's cover itself.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_fadeCover) {
            m_fadeCover->deleteLater();
            m_fadeCover = nullptr;
        }
    });
    // Called directly and not through setStage, so the first stage appears without a fade.
    refresh();
}

bool WelcomeAppTour::reduceMotion() const
{
    // Read from the preferences on each call, so a change applies from the next stage change on
    // without a connection to them.
    return m_display && m_display->settings().reduceMotion;
}

QString WelcomeAppTour::instruction() const
{
    // Stage 1 is the one whose text depends on more than the stage: without a shortcut it says
    // where to choose one, in step with the "Your shortcut" plate in the panel. The default is
    // stage 3, since setStage lets no other value through.
    switch (m_stage) {
    case 0:
        return QStringLiteral("Open an email, choose Reply, and click in the message body above your signature.");
    case 1:
        return m_shortcut ? QStringLiteral("Press ") + *m_shortcut
                                + QStringLiteral(". The compact reply window opens beside Mail and is ready for typing.")
                          : QStringLiteral("Choose your reply shortcut in the last setup step. Use it in Mail to open "
                                           "the compact reply window.");
    case 2:
        return QStringLiteral("Type a few words or choose a quick answer. Scrivla turns your instruction and the email "
                              "into a thoughtful reply.");
    default:
        return QStringLiteral("Scrivla can insert your reply directly into Mail, or let you review it first. Check "
                              "the finished email in Mail before sending.");
    }
}

void WelcomeAppTour::showStage(int stage)
{
    // Any number may be passed, as setStage ignores one outside the range. Choosing the current
    // stage again is not ignored: it fades and clears the pasted sample.
    setStage(stage);
}

void WelcomeAppTour::previousStage()
{
    // The button is disabled in the first stage, but the method can be called without it, so the
    // lower end is checked here too.
    if (m_stage > 0)
        setStage(m_stage - 1);
}

void WelcomeAppTour::nextStage()
{
    // The last stage wraps around: from 3 the next is 0, which is what the link's "Replay demo"
    // text announces.
    setStage(m_stage == stageCount - 1 ? 0 : m_stage + 1);
}

void WelcomeAppTour::chooseAnswer(QuickReplyIntent intent)
{
    // Leaves the stage alone, so the panel is rebuilt without a fade. The choice is kept until
    // another is made and decides what stage 3 pastes.
    m_intent = intent;
    refresh();
}

void WelcomeAppTour::pasteSample()
{
    // Takes effect only in the panel of stage 3, where the rebuild swaps the cursor prompt for the
    // reply and disables the button. setStage clears the flag again.
    m_pasted = true;
    refresh();
}

void WelcomeAppTour::setStage(int stage)
{
    // refresh uses the stage as an index into m_tabs and titles, so a value outside 0 to
    // stageCount - 1 must not get as far as m_stage.
    if (stage < 0 || stage >= stageCount)
        return;
    // A widget that is not visible has no old picture to fade from, and under Reduce Motion the
    // new stage replaces the old one at once.
    if (!reduceMotion() && isVisible()) {
        // The old picture fades out over the new one.
        if (m_fadeCover)
            m_fadeCover->deleteLater();
        m_fadeCover = new QLabel(this);
        // Taken before m_stage changes, while the old content is still in place. The new cover is
        // not shown yet, so it is not in its own picture. A cover left from an unfinished fade is
        // merely marked for deletion and still visible, so it is caught as well and the new fade
        // carries on from the mixed look.
        m_fadeCover->setPixmap(grab());
        m_fadeCover->setGeometry(rect());
        m_fadeCover->setGraphicsEffect(new QGraphicsOpacityEffect(m_fadeCover));
        // The cover is only a picture. It is hidden from accessibility and lets the mouse through,
        // so the new stage's buttons can be used during the fade.
        setAccessibilityHidden(m_fadeCover);
        m_fadeCover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fadeCover->show();
        // Puts the cover above its siblings. The content that refresh builds goes inside m_panel,
        // itself one of those siblings, so it stays underneath.
        m_fadeCover->raise();
        // Starting an animation that is already running does nothing, so it is stopped first; the
        // new cover then gets the full duration from opacity 1.
        m_fade.stop();
        m_fade.start();
    }
    m_stage = stage;
    // Cleared before refresh reads it, so that returning to stage 3 offers the paste again instead
    // of showing it as done.
    m_pasted = false;
    refresh();
}

// Brings every part that depends on the stage in line with the current state. It can be called at
// any time after construction, and a method that changes the stage, the answer or the pasted flag
// has to end here, as nothing else redraws them.
void WelcomeAppTour::refresh()
{
    for (int i = 0; i < stageCount; ++i) {
        // The cast holds because the constructor fills m_tabs with buttons from roundedButton
        // alone.
        auto* tab = static_cast<QPushButton*>(m_tabs[std::size_t(i)]);
        const bool current = i == m_stage;
        colourRounded(tab, current ? QColor::fromRgbF(0, 0, 0, 0.85f) : VelmTheme::white(0.55),
                      current ? WelcomeLook::cream() : VelmTheme::white(0.045));
        setAccessibleSelected(tab, current);
    }
    // The stage counts from 0 and the label from 1: stage 0 gives "01" and stage 3 gives "04". The
    // leading zero is fixed text, so this suits numbers of one digit.
    m_number->setText(QStringLiteral("0%1").arg(m_stage + 1));
    m_stageTitle->setText(titles()[std::size_t(m_stage)]);
    m_instruction->setText(instruction());
    m_previous->setEnabled(m_stage > 0);
    m_forward->setText(m_stage == stageCount - 1 ? QStringLiteral("Replay demo") : QStringLiteral("Next step →"));
    rebuildPanel();
}

void WelcomeAppTour::rebuildPanel()
{
    // The constructor gave m_panel a QVBoxLayout; the cast relies on that.
    auto* panel = static_cast<QVBoxLayout*>(m_panel->layout());
    if (m_panelContent) {
        // Out of the tree at once; deleted later, as the press that rebuilds
        // it may come from one of its own buttons.
        panel->removeWidget(m_panelContent);
        m_panelContent->hide();
        m_panelContent->setParent(nullptr);
        m_panelContent->deleteLater();
    }
    m_panelContent = new QWidget(m_panel);
    auto* content = new QVBoxLayout(m_panelContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(13);

    // The header: three dots, then the sample's source.
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        auto* dot = new WelcomeBox(VelmTheme::white(0.18), 2.5, m_panelContent);
        dot->setFixedSize(5, 5);
        header->addWidget(dot);
    }
    header->addStretch(1);
    // Stages 0 and 3 play in the mail window, 1 and 2 in the app's own. The flag picks the header
    // text here and the branch below.
    const bool inMail = m_stage == 0 || m_stage == 3;
    header->addWidget(WelcomeLook::label(inMail ? QStringLiteral("MAIL · SAMPLE") : QStringLiteral("SCRIVLA · SAMPLE"),
                                         WelcomeLook::font(8, QFont::Medium, 1.3), VelmTheme::tertiaryText(), false,
                                         m_panelContent));
    content->addLayout(header);

    QWidget* parent = m_panelContent;
    if (inMail) {
        auto* mail = new QVBoxLayout;
        mail->setSpacing(11);
        // Made without a parent because symbolRow adopts it just below.
        QLabel* subject = WelcomeLook::label(m_stage == 0 ? QStringLiteral("A quick catch-up?")
                                                          : QStringLiteral("Re: A quick catch-up?"),
                                             WelcomeLook::font(12, QFont::Medium), Qt::white, false, nullptr);
        // With a name, findChild can reach the label although the panel is rebuilt again and
        // again. As old content leaves the tree at once, a search from the tour finds the current
        // one.
        subject->setObjectName(QStringLiteral("sampleSubject"));
        mail->addWidget(symbolRow(QStringLiteral("envelope"), VelmTheme::teal(), 13, subject, parent));
        mail->addWidget(WelcomeLook::label(QStringLiteral("Alex · fictional example"), WelcomeLook::font(10),
                                           secondary(), false, parent));
        mail->addWidget(divider(parent));
        if (m_stage == 0) {
            mail->addWidget(WelcomeLook::label(
                QStringLiteral("Hi! Would you be free to catch up on Saturday?\n\nThanks, Alex"), WelcomeLook::font(12),
                Qt::white, true, parent));
            auto* hint = new SymbolLabel(QStringLiteral("cursorarrow.click"),
                                         QStringLiteral("Click above your signature to reply"), WelcomeLook::font(10),
                                         WelcomeLook::cream(), false, parent);
            hint->setContentsMargins(0, 8, 0, 0);
            mail->addWidget(hint);
        } else {
            // Both states use the same object name, minimum height and alignment, so the area
            // stays in place when the prompt gives way to the longer reply.
            QLabel* reply = m_pasted
                ? WelcomeLook::label(sampleReply(m_intent), WelcomeLook::font(12), VelmTheme::white(0.9), true, parent)
                : WelcomeLook::label(QStringLiteral("Your cursor is here…"), WelcomeLook::font(12), WelcomeLook::cream(),
                                     true, parent);
            reply->setObjectName(QStringLiteral("sampleReplyArea"));
            reply->setMinimumHeight(80);
            reply->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            mail->addWidget(reply);
            mail->addWidget(WelcomeLook::label(QStringLiteral("Your signature"), WelcomeLook::font(10),
                                               VelmTheme::tertiaryText(), false, parent));
            auto* paste = new VelmButton(m_pasted ? QStringLiteral("Pasted into sample")
                                                  : QStringLiteral("Paste into sample"),
                                         VelmButton::Style::quiet, parent);
            paste->setObjectName(QStringLiteral("pasteSample"));
            paste->setSymbol(m_pasted ? QStringLiteral("checkmark") : QStringLiteral("arrow.turn.down.left"));
            paste->setEnabled(!m_pasted);
            paste->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(paste, &QAbstractButton::clicked, this, &WelcomeAppTour::pasteSample);
            mail->addWidget(paste);
        }
        content->addLayout(mail);
    } else if (m_stage == 1) {
        auto* stack = new QVBoxLayout;
        stack->setContentsMargins(0, 10, 0, 10);
        stack->setSpacing(16);
        stack->addWidget(makeSymbolLabel(QStringLiteral("command"), 23, VelmTheme::teal(), parent), 0, Qt::AlignHCenter);
        auto* plate = new WelcomeBox(VelmTheme::white(0.07), 14, parent);
        auto* plateLayout = new QHBoxLayout(plate);
        plateLayout->setContentsMargins(20, 14, 20, 14);
        // The shortcut is set at 26 and the longer placeholder at 19. A missing shortcut is shown
        // as a hint, not as an empty plate.
        QLabel* keys = WelcomeLook::label(m_shortcut.value_or(QStringLiteral("Your shortcut")),
                                          rounded(m_shortcut ? 26 : 19), Qt::white, false, plate);
        keys->setObjectName(QStringLiteral("shortcutPlate"));
        plateLayout->addWidget(keys);
        stack->addWidget(plate, 0, Qt::AlignHCenter);
        auto* window = new VelmGlassCard(12, false, parent);
        auto* windowRow = new QHBoxLayout(window);
        windowRow->setContentsMargins(13, 13, 13, 13);
        windowRow->addWidget(new VelmMark(24, window));
        windowRow->addWidget(WelcomeLook::label(QStringLiteral("Quick reply"),
                                                m_typography.font(AppTypography::Weight::semibold, 15), Qt::white,
                                                false, window));
        windowRow->addStretch(1);
        windowRow->addWidget(makeSymbolLabel(QStringLiteral("text.cursor"), 14, WelcomeLook::cream(), window));
        stack->addWidget(window);
        content->addLayout(stack);
    } else {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(12);
        auto* top = new QHBoxLayout;
        top->addWidget(new VelmMark(23, parent));
        top->addWidget(WelcomeLook::label(QStringLiteral("Quick reply"),
                                          m_typography.font(AppTypography::Weight::semibold, 15), Qt::white, false,
                                          parent));
        top->addStretch(1);
        stack->addLayout(top);
        auto* field = new WelcomeBox(VelmTheme::white(0.06), 9, parent);
        auto* fieldRow = new QHBoxLayout(field);
        fieldRow->setContentsMargins(10, 10, 10, 10);
        fieldRow->setSpacing(8);
        fieldRow->addWidget(makeSymbolLabel(QStringLiteral("text.bubble"), 13, VelmTheme::teal(), field));
        // The instruction here, the highlighted chip and the reply below are all derived from
        // m_intent in the same rebuild, so they cannot disagree.
        QLabel* said = WelcomeLook::label(sampleInstruction(m_intent), WelcomeLook::font(12), Qt::white, false, field);
        said->setObjectName(QStringLiteral("sampleInstruction"));
        fieldRow->addWidget(said);
        fieldRow->addStretch(1);
        stack->addWidget(field);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        const std::pair<QString, QuickReplyIntent> answers[] = {{QStringLiteral("Confirm"), QuickReplyIntent::confirm},
                                                                {QStringLiteral("Decline"), QuickReplyIntent::decline},
                                                                {QStringLiteral("Ask details"), QuickReplyIntent::details}};
        for (const auto& [title, intent] : answers) {
            QPushButton* chip = roundedButton(title, WelcomeLook::font(10, QFont::Medium), 8, 8, parent);
            chip->setObjectName(QStringLiteral("chip.") + title);
            const bool chosen = intent == m_intent;
            colourRounded(chip, chosen ? WelcomeLook::cream() : VelmTheme::white(0.55),
                          chosen ? VelmTheme::white(0.13) : VelmTheme::white(0.04));
            // The intent is captured by value because the answers array is local and gone by the
            // time of a click. The click rebuilds the panel, which moves the highlight to the
            // chosen chip.
            connect(chip, &QPushButton::clicked, this, [this, intent] { chooseAnswer(intent); });
            chips->addWidget(chip, 1);
        }
        stack->addLayout(chips);
        stack->addWidget(WelcomeLook::label(QStringLiteral("SAMPLE REPLY"), WelcomeLook::font(9, QFont::DemiBold, 1),
                                            secondary(), false, parent));
        auto* replyBox = new WelcomeBox(QColor::fromRgbF(0, 0, 0, 0.12f), 11, parent);
        auto* replyLayout = new QVBoxLayout(replyBox);
        replyLayout->setContentsMargins(12, 12, 12, 12);
        QLabel* reply = WelcomeLook::label(sampleReply(m_intent), WelcomeLook::font(12), Qt::white, true, replyBox);
        reply->setObjectName(QStringLiteral("sampleReply"));
        replyLayout->addWidget(reply);
        stack->addWidget(replyBox);
        stack->addWidget(new SymbolLabel(QStringLiteral("hand.tap"), QStringLiteral("Try a different quick answer above"),
                                         WelcomeLook::font(10), secondary(), false, parent));
        content->addLayout(stack);
    }
    // Takes up the spare height, so content shorter than the panel stays at the top instead of
    // being spread out.
    content->addStretch(1);
    panel->addWidget(m_panelContent);
}

QWidget* WelcomeStepContent::tour(const WelcomeStepContext& context, QWidget* parent)
{
    const std::optional<KeyboardShortcut>& shortcut = context.coordinator.shortcut();
    // Hands over the shortcut's display text, or nothing if none is set. The tour keeps that copy,
    // so a shortcut changed later shows only in a newly made tour.
    return new WelcomeAppTour(shortcut ? std::optional(shortcut->display()) : std::nullopt,
                              context.services.typography, context.services.display, parent);
}

} // namespace scrivla
