/*
 * Lays out the library page: a heading with the auto-delete period, the progress of a running
 * capture, the library itself, the optional writing knowledge and a privacy popover. The period in
 * force lives in the retention store; the picker reads it from there and sends a choice to
 * chooseDuration(), which applies it at once or asks first if saved items would expire under it.
 * Both ways end in applyDuration(), the one place here that writes the policy. Showing the page
 * also removes expired items, and resizing it switches the heading between one row and two.
 */
#include "KnowledgeWorkspaceView.h"

#include "DocumentLibraryStore.h"
#include "DocumentLibraryView.h"
#include "LibraryRetentionStore.h"

#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int wideSpacing = 20;
constexpr int narrowSpacing = 12;
constexpr int minimumGap = 12;

// A popover that closes on a click outside it and then goes.
class PrivacyPopover final : public QFrame {
public:
    // Each opening makes a new popover: WA_DeleteOnClose destroys it on closing, whether by a
    // click outside or by togglePrivacy(). The anchor is its parent, so it cannot outlive the
    // button.
    explicit PrivacyPopover(QWidget* anchor) : QFrame(anchor, Qt::Popup)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setPalette(VelmTheme::darkPalette());
        setAutoFillBackground(true);
        setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new LibraryPrivacyInfo(this));
    }
};

} // namespace

LibraryPrivacyInfo::LibraryPrivacyInfo(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(
        makePlainLabel(u"Privacy & Storage"_s, AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::secondaryText()));
    // Word wrap makes a label's height depend on its width. The fixed width set below gives the
    // paragraphs a definite one, from which the popover's height follows.
    for (const QString& paragraph : paragraphs()) {
        QLabel* label = makePlainLabel(paragraph, AppTypography::systemFont(12), VelmTheme::secondaryText());
        label->setWordWrap(true);
        column->addWidget(label);
    }
    setFixedWidth(infoWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QStringList LibraryPrivacyInfo::paragraphs()
{
    return {
        u"Captures keep recognized text, not screenshot images. Imports keep extracted text; original files stay "
        u"untouched. Saved text and account assignments are encrypted locally with a device-only key in your keyring."_s,
        u"When you generate or enable automatic Pre-Drafts, relevant authorized excerpts go through Scrivla to "
        u"OpenAI. Saved captures are app-wide; imported documents follow their account permissions. Review the text "
        u"before sharing sensitive material."_s,
        u"Writing styles stay until removed in Writing style; automatic Pre-Drafts expire after 24 hours."_s,
        u"Sign-in, shortcuts and the other app preferences are kept apart from the library: manage them in Account "
        u"and Preferences."_s,
    };
}

// Gives the unlimited period the same words that an item's own sheet uses for having no deletion
// date; the other periods keep their general title.
QString KnowledgeWorkspaceView::durationLabel(LibraryStorageDuration duration)
{
    return duration == LibraryStorageDuration::untilRemoved ? u"Until deleted"_s : title(duration);
}

KnowledgeWorkspaceView::KnowledgeWorkspaceView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_documents(inputs.documents), m_retention(inputs.retention), m_clock(inputs.clock),
      m_capture(inputs.capture)
{
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // 1. The heading with the auto-delete control, wide or narrow.
    m_heading = new VelmPageHeading(u"Library"_s, u"Your saved captures, documents, and knowledge."_s,
                                    inputs.typography);

    // 2. The auto-delete control, never compressed.
    m_retentionControl = new QWidget;
    auto* control = new QHBoxLayout(m_retentionControl);
    control->setContentsMargins(0, 0, 0, 0);
    control->setSpacing(6);
    control->addWidget(makeSymbolLabel(u"clock.arrow.circlepath"_s, 11, VelmTheme::secondaryText()), 0,
                       Qt::AlignVCenter);
    control->addWidget(makePlainLabel(u"Auto-delete:"_s, AppTypography::systemFont(11), VelmTheme::secondaryText()), 0,
                       Qt::AlignVCenter);
    constexpr auto periods = allCases<LibraryStorageDuration>();
    std::vector<LibraryStorageDuration> durations(periods.begin(), periods.end());
    // The picker is bound to the policy rather than to a value of its own: the first function
    // reads the period in force, the second only asks for a change. A choice that is not applied
    // therefore disappears on the next refresh().
    m_picker = new NativePreferencePicker<LibraryStorageDuration>(
        u"Auto-delete"_s,
        PreferenceBinding<LibraryStorageDuration>{
            [this] { return m_retention.policy().duration; },
            [this](const LibraryStorageDuration& duration) { chooseDuration(duration); }},
        std::move(durations), [](const LibraryStorageDuration& duration) { return durationLabel(duration); });
    VelmControlSize::set(m_picker, ControlSize::small);
    m_picker->setFixedWidth(pickerWidth);
    control->addWidget(m_picker, 0, Qt::AlignVCenter);
    // The explanation is composed once, here. Its date stays right after a choice in the picker,
    // because applyDuration() changes the duration and leaves adoptedAt as it was.
    m_info = new PreferencesInfoButton(u"auto-delete"_s, autoDeleteExplanation());
    m_info->setDetailOnlyPopover(300);
    control->addWidget(m_info, 0, Qt::AlignVCenter);
    m_retentionControl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_headingArea = new QBoxLayout(QBoxLayout::LeftToRight);
    column->addLayout(m_headingArea);
    // Forced, because the heading area is still empty and m_narrow describes no arrangement yet;
    // without it the first call could return early and leave both widgets out of the layout.
    arrangeHeading(true);

    // A capture runs for seconds before its item appears: its step shows
    // meanwhile, as in the tray.
    if (m_capture) {
        m_captureLine = new QWidget;
        auto* line = new QHBoxLayout(m_captureLine);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ProgressSpinner(12), 0, Qt::AlignVCenter);
        m_captureText = makePlainLabel(QString(), AppTypography::systemFont(11), VelmTheme::secondaryText());
        line->addWidget(m_captureText, 1, Qt::AlignVCenter);
        column->addWidget(m_captureLine);
        connect(m_capture, &MenuCaptureSource::changed, this, &KnowledgeWorkspaceView::showCapture);
        // The signal reports later changes only, so a capture already running when the page is
        // built needs this first call.
        showCapture();
    }

    // 3. The whole library, for every account.
    m_library = new DocumentLibraryView({
        .store = m_documents,
        .retention = m_retention,
        .clock = m_clock,
        .typography = &inputs.typography,
        .accounts = inputs.learning ? inputs.learning->accounts() : QList<StyleLearningSource::Account>(),
        .accountID = QString(),
        .replyReferences = false,
    });
    column->addWidget(m_library);

    // 4. The saved writing knowledge.
    if (inputs.preferences && inputs.knowledgeLock.ownerAuthentication) {
        m_knowledge = new ReplyKnowledgeView({.learning = inputs.learning,
                                              .preferences = *inputs.preferences,
                                              .clock = m_clock,
                                              .typography = inputs.typography,
                                              .lock = std::move(inputs.knowledgeLock)});
        column->addWidget(m_knowledge);
    }

    // 5. "Privacy & storage".
    m_privacy = new PlainSymbolButton(u"lock.shield"_s, u"Privacy & storage"_s, AppTypography::systemFont(10),
                                      VelmTheme::secondaryText());
    connect(m_privacy, &QAbstractButton::clicked, this, &KnowledgeWorkspaceView::togglePrivacy);
    column->addWidget(m_privacy, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The policy can also change from outside this page, and the picker must then show the new
    // period.
    connect(&m_retention, &LibraryRetentionStore::changed, this, [this] { m_picker->refresh(); });
}

// The text is set even when the line is about to be hidden, so captureText() follows the source in
// both cases.
void KnowledgeWorkspaceView::showCapture()
{
    m_captureText->setText(m_capture->progressText());
    m_captureLine->setVisible(m_capture->processing());
}

QString KnowledgeWorkspaceView::captureText() const
{
    return m_captureText ? m_captureText->text() : QString();
}

KnowledgeWorkspaceView::~KnowledgeWorkspaceView()
{
    // Cuts the box's connections to this view. Otherwise a box still open could report its end
    // while the view is being destroyed and run a callback that uses members already gone.
    if (m_confirmation)
        m_confirmation->disconnect(this);
}

QMessageBox* KnowledgeWorkspaceView::confirmation() const
{
    return m_confirmation;
}

QString KnowledgeWorkspaceView::autoDeleteExplanation() const
{
    // Formatted with a date and no time, in the user's locale and time zone.
    const QString adopted = localizedDateTime(m_retention.policy().adoptedAt, QLocale(), QTimeZone::systemTimeZone(),
                                              LocalizedDateStyle::medium, std::nullopt);
    return u"Captures and documents expire from their saved date. Existing items receive their first full period "
           u"from "_s
        + adopted
        + u". Cleanup runs while Scrivla is open and after locked storage is unlocked. Extending retention cannot "
          u"restore deleted items. Original files and learned writing styles are unaffected."_s;
}

// Tries the chosen period on a copy of the policy before touching the real one. The copy keeps the
// adoption date, so isExpired() judges the items just as the applied policy would. If no item
// would expire, the period takes effect without a question.
void KnowledgeWorkspaceView::chooseDuration(LibraryStorageDuration duration)
{
    LibraryRetentionPolicy candidate = m_retention.policy();
    candidate.duration = duration;
    // One expired item is enough to ask, so the loop ends at the first; the question covers
    // however many there are.
    for (const ReferenceDocument& document : m_documents.documents()) {
        if (!candidate.isExpired(document.importedAt, m_clock.now()))
            continue;
        // Nothing is saved: the picker goes on showing the period in force.
        m_pendingDuration = duration;
        m_picker->refresh();
        m_confirmation = openConfirmation(
            this,
            Confirmation{.title = u"Apply shorter storage?"_s,
                         .message = u"Items older than this storage period will be permanently removed from Scrivla. "
                                    u"Original files stay untouched."_s,
                         .action = u"Apply & Delete Expired Items"_s,
                         .destructive = true},
            [this, duration] { applyDuration(duration); },
            [this] {
                m_pendingDuration.reset();
                m_picker->refresh();
            });
        return;
    }
    applyDuration(duration);
}

void KnowledgeWorkspaceView::applyDuration(LibraryStorageDuration duration)
{
    // Saved before it is published, so the repository and the store apply
    // the same period; the adoption date stays.
    LibraryRetentionPolicy policy = m_retention.policy();
    policy.duration = duration;
    m_retention.save(policy);
    m_retention.setPolicy(policy);
    // Runs for a direct choice too, where nothing is pending and the reset does nothing.
    m_pendingDuration.reset();
    m_picker->refresh();
}

void KnowledgeWorkspaceView::togglePrivacy()
{
    if (m_privacyPopover) {
        m_privacyPopover->close();
        return;
    }
    auto* popover = new PrivacyPopover(m_privacy);
    m_privacyPopover = popover;
    // The popover has not been shown yet, so its height means nothing until it is fitted to its
    // content; the placement below depends on it.
    popover->adjustSize();
    QPoint position = m_privacy->mapToGlobal(QPoint(0, m_privacy->height() + 4));
    if (const QScreen* screen = m_privacy->screen()) {
        const QRect available = screen->availableGeometry();
        // Opens 4 pixels below the button, or 4 above it if the bottom would pass the usable
        // screen area. With the button's top at 1000, its height 20, a popover of 200 and a bottom
        // of 1079, 1024 + 200 is too far, so y becomes 1000 - 200 - 4 = 796.
        if (position.y() + popover->height() > available.bottom())
            position.setY(m_privacy->mapToGlobal(QPoint(0, 0)).y() - popover->height() - 4);
    }
    popover->move(position);
    popover->show();
}

void KnowledgeWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Items that expired while the page was away leave at once.
    if (!event->spontaneous())
        m_documents.removeExpiredDocuments();
}

void KnowledgeWorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeHeading(false);
}

// Puts the heading and the auto-delete control side by side or one under the other, depending on
// the width. Since it runs on every resize, it rebuilds the layout only when the arrangement
// changes or `force` is set.
void KnowledgeWorkspaceView::arrangeHeading(bool force)
{
    // The least width for one row. With size hints of 300 and 200 it is 300 + 40 + 12 + 200 = 552,
    // so a page 552 wide keeps one row and one 551 wide gets two.
    const int wide = m_heading->sizeHint().width() + 2 * wideSpacing + minimumGap
        + m_retentionControl->sizeHint().width();
    const bool narrow = width() < wide;
    if (!force && narrow == m_narrow)
        return;
    m_narrow = narrow;
    // takeAt() hands the layout item over, so it must be deleted here. The item does not own its
    // widget: the heading and the control survive and are added again below, while old spacers and
    // stretches go, so they cannot pile up.
    while (QLayoutItem* item = m_headingArea->takeAt(0))
        delete item;
    if (narrow) {
        m_headingArea->setDirection(QBoxLayout::TopToBottom);
        m_headingArea->setSpacing(narrowSpacing);
        m_headingArea->addWidget(m_heading);
        m_headingArea->addWidget(m_retentionControl, 0, Qt::AlignLeft);
    } else {
        m_headingArea->setDirection(QBoxLayout::LeftToRight);
        m_headingArea->setSpacing(wideSpacing);
        m_headingArea->addWidget(m_heading, 0, Qt::AlignVCenter);
        // At least 12 between the two, besides the spacing.
        m_headingArea->addSpacing(minimumGap - wideSpacing);
        m_headingArea->addStretch(1);
        m_headingArea->addWidget(m_retentionControl, 0, Qt::AlignVCenter);
    }
    // One row and two differ in height, so the surrounding layout has to ask for the size again.
    updateGeometry();
}

} // namespace scrivla
