/*
 * Creates four widgets for the results of a generation and shows or hides them in refresh(), one
 * by one, so several can be visible together. The widgets are not placed here; states() hands them
 * over in display order to be laid out. Their buttons call the composition to generate again or
 * open the saved draft, and the view to configure the sign-in. The outcome is then read back from
 * the models at the next refresh().
 */
#include "ComposerOutcomeStates.h"

#include "ComposerStyle.h"
#include "NewEmailComposerView.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

// The message already stands in the card, so the tooltip uses its place for the support reference
// when there is one and repeats the message otherwise.
QString ComposerOutcomeStates::errorToolTip(const QString& message, const std::optional<QString>& reference)
{
    return reference ? QStringLiteral("Support reference: ") + *reference : message;
}

ComposerOutcomeStates::ComposerOutcomeStates(NewEmailComposerView& view) : QObject(&view), m_view(view)
{
    // 1. The error card.
    auto* error = new QHBoxLayout;
    error->setSpacing(10);
    m_errorCard = makeCard(12, error);
    m_error = new SymbolLabel(QStringLiteral("exclamationmark.circle"), QString(), smallFont(), tintColor(), true);
    error->addWidget(m_error, 1, Qt::AlignTop);
    m_tryAgain = new VelmButton(tryAgainTitle);
    error->addWidget(m_tryAgain, 0, Qt::AlignTop);
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { m_view.composition().generate(); });

    // 2. The hand-off notice.
    m_handoff = new SymbolLabel(QStringLiteral("exclamationmark.circle"), QString(), smallFont(), tintColor(), true);

    // 3. The ready card.
    auto* ready = new QVBoxLayout;
    ready->setSpacing(8);
    m_readyCard = makeCard(14, ready);
    m_ready = new SymbolLabel(QStringLiteral("envelope"), readyTitle, headingFont(), accentColor(), false);
    ready->addWidget(m_ready);
    m_review = makeLabel(reviewLine, smallFont(), tintColor());
    ready->addWidget(m_review);
    m_disclosure = new QToolButton;
    m_disclosure->setText(previewTitle);
    m_disclosure->setCheckable(true);
    m_disclosure->setChecked(false);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setFont(defaultFont());
    ready->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_body = new QPlainTextEdit;
    m_body->setReadOnly(true);
    // Set after setReadOnly(), which chooses interaction flags of its own and would overwrite
    // these. The text can be selected with mouse and keyboard, but not edited.
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_body->setFont(rowFont());
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->viewport()->setAutoFillBackground(false);
    m_body->setContentsMargins(0, 8, 0, 0);
    m_body->setFixedHeight(160);
    // The toggled signal comes on a change and not for the initial unchecked state, so the closed
    // preview is set by hand here and must match the arrow above.
    m_body->setVisible(false);
    // The editor reads no-break spaces and CR LF back otherwise than loaded:
    // compared with its own reading, every refresh would load it again.
    m_bodyText = new ExactPlainText(m_body);
    ready->addWidget(m_body);
    // Arrow and text follow the button's checked state alone. As refresh() does not touch that
    // state, an opened preview stays open when another draft is loaded.
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_body->setVisible(open);
    });
    m_openSaved = new VelmButton(openSavedTitle);
    ready->addWidget(m_openSaved, 0, Qt::AlignLeft);
    connect(m_openSaved, &QAbstractButton::clicked, this, [this] { m_view.composition().openInMail(); });

    // 4. The sign-in row.
    m_signInRow = new QWidget;
    auto* signIn = new QHBoxLayout(m_signInRow);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->addWidget(makeLabel(signInText, rowFont(), VelmTheme::primaryText()));
    signIn->addStretch(1);
    m_signIn = new VelmButton(signInTitle);
    signIn->addWidget(m_signIn);
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_view.configure(); });
}

// The hand-off notice and the sign-in row are created without a parent, so the states have to be
// placed in a layout before refresh(): a parentless widget made visible opens as a window of its
// own.
QList<QWidget*> ComposerOutcomeStates::states() const
{
    return {m_errorCard, m_handoff, m_readyCard, m_signInRow};
}

void ComposerOutcomeStates::refresh()
{
    const NewEmailComposerModel& composition = m_view.composition();
    const DraftComposerModel& model = m_view.model();

    const std::optional<QString>& error = model.error();
    m_errorCard->setVisible(error.has_value());
    // Without an error the card is hidden and keeps its old text, which is replaced before the
    // card shows again.
    if (error) {
        m_error->setText(*error);
        m_error->setToolTip(plainToolTip(errorToolTip(*error, model.generationFailureReference())));
    }
    // Two separate questions: the model says whether a retry is offered at all, the composition
    // whether it can start right now. An offered retry can therefore be visible but disabled.
    m_tryAgain->setVisible(model.canRetryGeneration());
    m_tryAgain->setEnabled(composition.canGenerate());

    const std::optional<QString>& handoff = composition.handoffError();
    m_handoff->setVisible(handoff.has_value());
    if (handoff)
        m_handoff->setText(*handoff);

    const std::optional<NewEmailDraft>& generated = composition.generated();
    m_readyCard->setVisible(generated.has_value());
    // A draft that has reached Mail changes the symbol and title of the same card. The button for
    // opening the saved draft appears when a draft exists and its hand-off failed, and it is
    // disabled while Mail is opening, so a second click cannot start another attempt.
    if (generated) {
        const bool opened = composition.openedInMail();
        m_ready->setSymbol(opened ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("envelope"));
        m_ready->setText(opened ? openedTitle : readyTitle);
        m_review->setVisible(composition.needsReview());
        m_bodyText->setText(generated->body);
        m_openSaved->setVisible(handoff.has_value());
        m_openSaved->setEnabled(!composition.isOpeningMail());
    }

    // Depends on the sign-in alone, so the row can stand below an error or a finished draft.
    m_signInRow->setVisible(!m_view.ai().isSignedIn());
}

} // namespace scrivla
