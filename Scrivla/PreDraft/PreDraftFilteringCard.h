#pragma once
// The second automation card of the Pre-Drafts page: the Smart Filtering
// switch, then the "Exclusions & writing defaults" group (collapsed when
// built) with the excluded senders, the default pre-draft language and the
// copy signature. The two text fields edit the page's drafts, which follow
// the stored values: when the group opens and whenever the stored value
// changes. Drafts and stored values compare as canonically equivalent
// texts. Main thread only.

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace scrivla {

class DisclosureButton;
class ExactPlainText;
class GrowingTextField;
class InboxPreDraftView;
class VelmButton;
class VelmSwitch;
template <typename T>
class CompactPreferencePicker;

class PreDraftFilteringCard final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftFilteringCard(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    VelmSwitch* smartFilteringSwitch() const { return m_smartFiltering; }
    DisclosureButton* disclosure() const { return m_disclosure; }
    QWidget* group() const { return m_group; }
    QLineEdit* exclusionsField() const { return m_exclusions; }
    VelmButton* exclusionsSave() const { return m_saveExclusions; }
    CompactPreferencePicker<QString>* languagePicker() const { return m_language; }
    QLabel* signatureDetail() const { return m_signatureDetail; }
    GrowingTextField* signatureField() const { return m_signature; }
    VelmButton* signatureSave() const { return m_saveSignature; }
    QLabel* signatureWarning() const { return m_signatureWarning; }

private:
    void setExpanded(bool expanded);
    void submitExclusions(bool fromReturn);
    void followStoredValues();

    InboxPreDraftView& m_pane;
    VelmSwitch* m_smartFiltering;
    DisclosureButton* m_disclosure;
    QWidget* m_group;
    QLineEdit* m_exclusions;
    VelmButton* m_saveExclusions;
    CompactPreferencePicker<QString>* m_language;
    QLabel* m_signatureDetail;
    GrowingTextField* m_signature;
    ExactPlainText* m_exactSignature;
    VelmButton* m_saveSignature;
    QLabel* m_signatureWarning;
    // The stored values the drafts last followed.
    std::optional<QStringList> m_seenExclusions;
    std::optional<QString> m_seenSignature;
};

} // namespace scrivla
