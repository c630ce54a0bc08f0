/*
 * Shows the automation settings held by the store and edits two of them, the excluded senders and
 * the copy signature, as drafts held by the pane. The switch and the language picker write to the
 * store at once, whereas the two text fields change only their draft until it is submitted.
 * refresh() first lets the drafts follow changed stored values, then fills the widgets and enables
 * each Save button by comparing draft with stored value. The card remembers which stored values it
 * last copied, so that an ordinary refresh does not overwrite unsaved typing.
 */
#include "PreDraftFilteringCard.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/GrowingTextField.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// The 34 × 34 tile of the Smart Filtering row.
class FilterTile final : public QWidget {
public:
    FilterTile() { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(tile, VelmTheme::withOpacity(VelmTheme::teal(), 0.08));
        // The 15-wide symbol is centred in the 34-wide tile: (34 - 15) / 2 = 9.5 on each side.
        SymbolImage::paint(painter, QRectF(9.5, 9.5, 15, 15), u"line.3.horizontal.decrease"_s, VelmTheme::teal());
    }
};

class Hairline final : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VelmTheme::hairline()); }
};

// A setting's label column, 132 wide: title over detail.
QWidget* settingLabel(const QString& title, QLabel* detail)
{
    auto* column = new QWidget;
    // The same fixed width in each settings row makes the controls beside the labels start at one
    // common edge.
    column->setFixedWidth(132);
    column->setMinimumHeight(32);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(makePlainLabel(title, AppTypography::systemFont(11, QFont::Medium), VelmTheme::primaryText()));
    // The caller passes the detail label in and may keep the pointer, as the signature row does to
    // update its character count. The column owns it from here on.
    layout->addWidget(detail);
    layout->addStretch();
    return column;
}

QLabel* detailLabel(const QString& text)
{
    return makePlainLabel(text, AppTypography::systemFont(10), VelmTheme::secondaryText());
}

VelmButton* saveButton()
{
    auto* button = new VelmButton(u"Save"_s);
    new VelmButtonFocus(button, 9);
    return button;
}

// Before anything is saved this gives default-constructed settings, so callers need no case of
// their own for that. The result is a copy and stays unchanged if the store moves on.
PreDraftAutomationSettings currentSettings(const InboxPreDraftSource& store)
{
    const auto& saved = store.saved();
    return saved ? saved->automation() : PreDraftAutomationSettings{};
}

QString joined(const QStringList& list)
{
    return list.join(u", "_s);
}

} // namespace

PreDraftFilteringCard::PreDraftFilteringCard(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    VelmControlSize::set(this, ControlSize::small);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* filtering = new QHBoxLayout;
    filtering->setSpacing(10);
    filtering->addWidget(new FilterTile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makePlainLabel(u"Smart Filtering"_s, AppTypography::systemFont(13, QFont::DemiBold),
                                    VelmTheme::primaryText()));
    texts->addWidget(makeWrappingLabel(u"Skip newsletters, receipts and mail that needs no reply."_s,
                                       AppTypography::systemFont(11), VelmTheme::secondaryText()));
    filtering->addLayout(texts, 1);
    m_smartFiltering = new VelmSwitch;
    m_smartFiltering->setAccessibleName(u"Smart Filtering"_s);
    // The refresh afterwards sets the switch to the stored value, whatever the store made of the
    // change.
    connect(m_smartFiltering, &QAbstractButton::toggled, this, [this](bool on) {
        m_pane.store().setSmartFiltering(on);
        refresh();
    });
    filtering->addWidget(m_smartFiltering);
    column->addLayout(filtering);

    m_disclosure = new DisclosureButton(u"Exclusions & writing defaults"_s, AppTypography::systemFont(11, QFont::Medium),
                                        VelmTheme::primaryText(), VelmTheme::teal());
    connect(m_disclosure, &QAbstractButton::toggled, this, &PreDraftFilteringCard::setExpanded);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);

    m_group = new QWidget;
    auto* group = new QVBoxLayout(m_group);
    group->setContentsMargins(0, 8, 0, 0);
    group->setSpacing(12);

    auto* exclusionsRow = new QHBoxLayout;
    exclusionsRow->setSpacing(14);
    exclusionsRow->addWidget(settingLabel(u"Excluded senders"_s, detailLabel(u"Emails or domains"_s)), 0, Qt::AlignTop);
    auto* exclusionsControls = new QHBoxLayout;
    exclusionsControls->setSpacing(8);
    m_exclusions = new QLineEdit;
    m_exclusions->setPlaceholderText(u"name@example.com, example.org"_s);
    m_exclusions->setAccessibleName(u"Excluded sender addresses or domains"_s);
    m_exclusions->setToolTip(plainToolTip(u"Separate email addresses or domains with commas."_s));
    m_exclusions->setFont(AppTypography::systemFont(12));
    VelmFieldStyle::apply(m_exclusions);
    // Fires for typing only, so the setText() in refresh() does not come back as an edit.
    connect(m_exclusions, &QLineEdit::textEdited, this, [this](const QString& text) { m_pane.setExclusions(text); });
    // Return reaches this handler even while the Save button is disabled; the argument tells
    // submitExclusions() to make the checks itself.
    connect(m_exclusions, &QLineEdit::returnPressed, this, [this] { submitExclusions(true); });
    exclusionsControls->addWidget(m_exclusions, 1);
    m_saveExclusions = saveButton();
    connect(m_saveExclusions, &QAbstractButton::clicked, this, [this] { submitExclusions(false); });
    exclusionsControls->addWidget(m_saveExclusions);
    exclusionsRow->addLayout(exclusionsControls, 1);
    group->addLayout(exclusionsRow);
    group->addWidget(new Hairline);

    auto* languageRow = new QHBoxLayout;
    languageRow->setSpacing(14);
    languageRow->addWidget(settingLabel(u"Default language"_s, detailLabel(u"Conversation first"_s)));
    // The empty string heads the list and stands for "no language set", which the picker shows as
    // Automatic.
    std::vector<QString> languages{QString()};
    for (const QString& code : PreDraftAutomationSettings::languages())
        languages.push_back(code);
    m_language = new CompactPreferencePicker<QString>(
        u"Default pre-draft language"_s,
        {[this] { return currentSettings(m_pane.store()).defaultLanguage.value_or(QString()); },
         [this](const QString& code) {
             m_pane.store().setDefaultLanguage(code);
             refresh();
         }},
        std::move(languages),
        [](const QString& code) { return code.isEmpty() ? u"Automatic"_s : TranslationLanguages::name(code); }, 200);
    languageRow->addWidget(m_language);
    languageRow->addStretch();
    group->addLayout(languageRow);
    group->addWidget(new Hairline);

    auto* signatureRow = new QHBoxLayout;
    signatureRow->setSpacing(14);
    m_signatureDetail = detailLabel({});
    signatureRow->addWidget(settingLabel(u"Copy signature"_s, m_signatureDetail), 0, Qt::AlignTop);
    auto* signatureControls = new QHBoxLayout;
    signatureControls->setSpacing(8);
    m_signature = new GrowingTextField(1, 3);
    m_signature->setPlaceholderText(u"Closing for copied replies"_s);
    m_signature->setAccessibleName(u"Optional signature for copied replies"_s);
    m_signature->setFont(AppTypography::systemFont(12));
    VelmFieldStyle::apply(m_signature);
    m_exactSignature = new ExactPlainText(m_signature);
    connect(m_exactSignature, &ExactPlainText::edited, this, [this](const QString& text) {
        m_pane.setDefaultSignature(text);
    });
    signatureControls->addWidget(m_signature, 1, Qt::AlignBottom);
    m_saveSignature = saveButton();
    connect(m_saveSignature, &QAbstractButton::clicked, this, [this] { m_pane.actions().saveDefaultSignature(); });
    signatureControls->addWidget(m_saveSignature, 0, Qt::AlignBottom);
    signatureRow->addLayout(signatureControls, 1);
    group->addLayout(signatureRow);
    m_signatureWarning = makePlainLabel(u"Keep the copy signature within 500 characters."_s,
                                        AppTypography::systemFont(10), VelmTheme::coral());
    group->addWidget(m_signatureWarning);
    group->addWidget(makeWrappingLabel(
        u"Account defaults override these writing options. Native Mail replies keep Mail’s own signature."_s,
        AppTypography::systemFont(10), VelmTheme::secondaryText()));
    column->addWidget(m_group);
    m_group->setVisible(false);
    // Runs last because it touches the widgets of the group as well, even though the group is
    // hidden.
    refresh();
}

// Opening discards what was typed earlier and not saved, because both drafts are loaded again.
// Closing only hides the group and leaves the drafts as they are.
void PreDraftFilteringCard::setExpanded(bool expanded)
{
    m_group->setVisible(expanded);
    if (expanded) {
        // The rows are shown anew: both drafts start from the stored values.
        const PreDraftAutomationSettings settings = currentSettings(m_pane.store());
        // The seen values are noted before the drafts are set, so a refresh() during or after
        // these calls finds no change to follow and does not copy the values a second time.
        m_seenExclusions = settings.excludedSenders;
        m_seenSignature = settings.defaultSignature;
        m_pane.setExclusions(joined(settings.excludedSenders));
        m_pane.setDefaultSignature(settings.defaultSignature);
    }
    refresh();
}

// Return does nothing while the store is busy or when the draft matches the stored list. The
// button skips these checks and submits directly; refresh() disables it while the two match.
void PreDraftFilteringCard::submitExclusions(bool fromReturn)
{
    // A copy, so the text handed to the store does not depend on what happens to the pane's state
    // during the call.
    const QString draft = m_pane.state().exclusions;
    // Canonical equality treats an é stored as one code point and an e followed by a combining
    // accent as the same text, so such a difference is not an edit.
    const bool unchanged = text::canonicallyEqual(draft, joined(currentSettings(m_pane.store()).excludedSenders));
    if (fromReturn && (m_pane.store().busy() || unchanged))
        return;
    m_pane.store().setExclusions(draft);
}

// Compares the stored value with the one last seen, not with the draft. With "Best" stored and
// "Best wishes" typed, a refresh keeps the typing; once the stored value becomes "Cheers", the
// draft becomes "Cheers" too. The fields are tracked separately, so saving the exclusions does not
// discard a signature still being written.
void PreDraftFilteringCard::followStoredValues()
{
    // While the group is closed there is nothing to keep up to date, since setExpanded() loads
    // both drafts on opening.
    if (!m_disclosure->isChecked())
        return;
    const PreDraftAutomationSettings settings = currentSettings(m_pane.store());
    if (m_seenExclusions != settings.excludedSenders) {
        m_seenExclusions = settings.excludedSenders;
        m_pane.setExclusions(joined(settings.excludedSenders));
    }
    if (m_seenSignature != settings.defaultSignature) {
        m_seenSignature = settings.defaultSignature;
        m_pane.setDefaultSignature(settings.defaultSignature);
    }
}

void PreDraftFilteringCard::refresh()
{
    // Comes first because it may replace the drafts that are read below.
    followStoredValues();
    const PreDraftAutomationSettings settings = currentSettings(m_pane.store());
    {
        // Without the blocker setChecked() would emit toggled, write the value back to the store
        // and enter refresh() again.
        const QSignalBlocker blocker(m_smartFiltering);
        m_smartFiltering->setChecked(settings.smartFiltering);
    }
    m_language->refresh();

    const QString& exclusions = m_pane.state().exclusions;
    // Equal text is not written again, as setText() would move the cursor to the end during
    // typing.
    if (m_exclusions->text() != exclusions)
        m_exclusions->setText(exclusions);
    m_saveExclusions->setEnabled(!text::canonicallyEqual(exclusions, joined(settings.excludedSenders)));

    const QString& signature = m_pane.state().defaultSignature;
    m_exactSignature->setText(signature);
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. A signature
    // of exactly the limit is still accepted.
    const bool tooLong = signature.size() > PreDraftAutomationSettings::signatureLimit;
    // The counter and the warning spell out the limit as text while the check reads
    // signatureLimit, so all three have to change together.
    m_signatureDetail->setText(u"Optional · "_s + QString::number(signature.size()) + u"/500"_s);
    // An empty draft can be saved too if a signature is stored, which is how one is removed.
    m_saveSignature->setEnabled(!tooLong && !text::canonicallyEqual(signature, settings.defaultSignature));
    m_signatureWarning->setVisible(tooLong);
}

} // namespace scrivla
