/*
 * Builds a small form that edits one mail account's writing defaults as a private working copy.
 * The constructor unpacks the optional settings into plain members, the pickers and the text field
 * write to those members, and options() packs them back when the button is clicked. The signature
 * controls share refresh(), which keeps the field's visibility, the button's state and the popup's
 * height in step with the members. An unset option means the global setting applies, so both
 * conversions have to keep "unset" apart from a chosen value.
 */
#include "PreDraftAccountOptionsView.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GrowingTextField.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/PreDraft/PreDraftAutomationSettings.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

QString signatureModeTitle(PreDraftAccountOptionsView::SignatureMode mode)
{
    using Mode = PreDraftAccountOptionsView::SignatureMode;
    switch (mode) {
    case Mode::global:
        return u"Global default"_s;
    case Mode::custom:
        return u"Custom"_s;
    case Mode::none:
        return u"None"_s;
    }
    // Reached only for a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new mode has no title.
    return {};
}

QString styleTitle(int style)
{
    if (style == 1)
        return u"This account’s learned style"_s;
    if (style == 0)
        return u"Professional"_s;
    // -1 lands here, as would any value other than 0 and 1.
    return u"Global preference"_s;
}

} // namespace

PreDraftAccountOptionsView::PreDraftAccountOptionsView(InboxAccount account, const PreDraftAccountOptions& initial,
                                                       Save save, AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)), m_save(std::move(save))
{
    // The optional bool has three states, folded into one int for the picker: unset gives -1, true
    // gives 1, false gives 0. options() reverses this, so both must change together.
    m_style = initial.useLearnedStyle ? (*initial.useLearnedStyle ? 1 : 0) : -1;
    m_language = initial.language.value_or(QString());
    m_signature = initial.signature.value_or(QString());
    // An unset signature and an empty one differ: unset follows the global default, "" means no
    // signature, and a text such as "Regards" selects custom.
    m_signatureMode = !initial.signature           ? SignatureMode::global
                      : initial.signature->isEmpty() ? SignatureMode::none
                                                     : SignatureMode::custom;

    setFixedWidth(viewWidth);
    setFont(AppTypography::systemFont(12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    m_title = makePlainLabel(m_account.name, typography.font(AppTypography::Weight::semibold, 18),
                             VelmTheme::primaryText());
    m_title->setMinimumWidth(0);
    // Ignoring the label's width hint keeps a long account name from demanding more room than the
    // fixed width leaves.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    const auto addPicker = [form](const QString& title, QWidget* picker) {
        form->addRow(makePlainLabel(title, AppTypography::systemFont(12), VelmTheme::primaryText()), picker);
    };

    m_stylePicker = new NativePreferencePicker<int>(
        u"Writing style"_s, {[this] { return m_style; }, [this](const int& value) { m_style = value; }}, {-1, 1, 0},
        styleTitle);
    addPicker(u"Writing style"_s, m_stylePicker);

    // The empty first entry stands for no override; without it a chosen language could not be
    // cleared again.
    std::vector<QString> languages{QString()};
    for (const QString& code : PreDraftAutomationSettings::languages())
        languages.push_back(code);
    m_languagePicker = new NativePreferencePicker<QString>(
        u"Default language"_s, {[this] { return m_language; }, [this](const QString& code) { m_language = code; }},
        std::move(languages),
        [](const QString& code) { return code.isEmpty() ? u"Global / conversation"_s : TranslationLanguages::name(code); });
    addPicker(u"Default language"_s, m_languagePicker);

    m_signaturePicker = new NativePreferencePicker<SignatureMode>(
        u"Copy signature"_s,
        {[this] { return m_signatureMode; },
         [this](const SignatureMode& mode) {
             // The mode is stored first because refresh() reads it. The signature text stays
             // untouched, so switching to none and back to custom shows it again.
             m_signatureMode = mode;
             refresh();
         }},
        {SignatureMode::global, SignatureMode::custom, SignatureMode::none}, signatureModeTitle);
    addPicker(u"Copy signature"_s, m_signaturePicker);
    column->addLayout(form);

    m_signatureField = new GrowingTextField(2, 5);
    m_signatureField->setPlaceholderText(u"Signature"_s);
    m_signatureField->setAccessibleName(u"Signature"_s);
    auto* exactSignature = new ExactPlainText(m_signatureField);
    exactSignature->setText(m_signature);
    // Connected after the initial text is set, so loading cannot run refresh(), which uses m_apply
    // before it is created further down.
    connect(exactSignature, &ExactPlainText::edited, this, [this](const QString& text) {
        m_signature = text;
        refresh();
    });
    column->addWidget(m_signatureField);

    column->addWidget(makeWrappingLabel(u"Defaults apply when the conversation is unclear. Custom signatures stay "
                                        u"local and are added to copied replies; Mail retains its own native signature."_s,
                                        AppTypography::systemFont(10), VelmTheme::secondaryText()));

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_apply = new VelmButton(u"Apply"_s, VelmButton::Style::primary);
    connect(m_apply, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a missing callback makes the click do nothing.
        if (m_save)
            m_save(options());
    });
    actions->addWidget(m_apply);
    column->addLayout(actions);

    refresh();
}

PreDraftAccountOptions PreDraftAccountOptionsView::options() const
{
    PreDraftAccountOptions options;
    if (m_style != -1)
        options.useLearnedStyle = m_style == 1;
    if (!m_language.isEmpty())
        options.language = m_language;
    switch (m_signatureMode) {
    case SignatureMode::global:
        break;
    case SignatureMode::none:
        // Sets the optional to an empty string instead of leaving it unset; the constructor reads
        // that back as none. Custom with an empty text yields an equal value and so also reopens
        // as none.
        options.signature = QString();
        break;
    case SignatureMode::custom:
        options.signature = m_signature;
        break;
    }
    return options;
}

// Needs both the signature field and the button to exist, hence the constructor's call at its very
// end.
void PreDraftAccountOptionsView::refresh()
{
    m_signatureField->setVisible(m_signatureMode == SignatureMode::custom);
    // The limit is inclusive: a text of exactly that size can still be applied.
    m_apply->setEnabled(m_signature.size() <= PreDraftAutomationSettings::signatureLimit);
    // The width is fixed, so this changes just the height as the field appears, disappears or
    // grows.
    adjustSize();
}

} // namespace scrivla
