#pragma once
// One Mail account's writing defaults for pre-drafts, edited in a popover:
// the writing style, the default language and the copy signature. It edits a
// copy loaded from `initial` and hands the result to `save` only on "Apply";
// it never touches the store. "Apply" stays disabled while the signature
// text is over 500 UTF-16 units, also while its field is hidden.

#include "ScrivlaCore/PreDraft/InboxAccount.h"
#include "ScrivlaCore/PreDraft/PreDraftAccountOptions.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace scrivla {

class AppTypography;
class GrowingTextField;
class VelmButton;
template <typename T>
class NativePreferencePicker;

class PreDraftAccountOptionsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int viewWidth = 340;

    enum class SignatureMode { global, custom, none };
    using Save = std::function<void(const PreDraftAccountOptions&)>;

    PreDraftAccountOptionsView(InboxAccount account, const PreDraftAccountOptions& initial, Save save,
                               AppTypography& typography, QWidget* parent = nullptr);

    // -1 the global preference, 1 the account's learned style, 0 professional.
    int style() const { return m_style; }
    const QString& language() const { return m_language; }
    SignatureMode signatureMode() const { return m_signatureMode; }
    const QString& signature() const { return m_signature; }
    // The options "Apply" hands over now.
    PreDraftAccountOptions options() const;

    QLabel* titleLabel() const { return m_title; }
    NativePreferencePicker<int>* stylePicker() const { return m_stylePicker; }
    NativePreferencePicker<QString>* languagePicker() const { return m_languagePicker; }
    NativePreferencePicker<SignatureMode>* signaturePicker() const { return m_signaturePicker; }
    GrowingTextField* signatureField() const { return m_signatureField; }
    VelmButton* applyButton() const { return m_apply; }

private:
    void refresh();

    InboxAccount m_account;
    Save m_save;
    int m_style = -1;
    QString m_language;
    SignatureMode m_signatureMode = SignatureMode::global;
    QString m_signature;

    QLabel* m_title;
    NativePreferencePicker<int>* m_stylePicker;
    NativePreferencePicker<QString>* m_languagePicker;
    NativePreferencePicker<SignatureMode>* m_signaturePicker;
    GrowingTextField* m_signatureField;
    VelmButton* m_apply;
};

} // namespace scrivla
