#pragma once
// The sheet in which the user reads and edits one saved library item: its
// name, its recognized text and, for an imported document, the Mail accounts
// that may use it. Every control changes only a working copy; "Save Changes"
// writes it through the library store against the item as it was when the
// sheet opened, so a change made elsewhere meanwhile is refused. "Cancel"
// (or Escape) drops the edits. The whole sheet is disabled while the store is
// busy. A window-modal dialog; the presenter sees the change through the
// store. Main thread only.

#include "Scrivla/Drafting/StyleLearningSource.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class AppTypography;
class DisclosureButton;
class DocumentLibraryStore;
class LibraryRetentionStore;
class ProgressSpinner;
class SymbolLabel;
class VelmButton;
class VelmGlassBackdrop;
class VelmSwitch;

class PreviewToggle;

class DocumentPreview final : public QDialog {
    Q_OBJECT

public:
    using Account = StyleLearningSource::Account;

    struct Inputs {
        DocumentLibraryStore& store;
        LibraryRetentionStore& retention;
        // The display face; none: the system font.
        AppTypography* typography = nullptr;
        // The Mail accounts an item can be assigned to, in this order.
        QList<Account> accounts;
    };

    static constexpr QSize minimumSheet{560, 440};
    static constexpr QSize idealSheet{620, 520};
    static constexpr int widestSheet = 720;
    static inline const QString unavailableMessage
        = QStringLiteral("This item changed or is no longer available. Reopen it before saving.");

    DocumentPreview(ReferenceDocument document, Inputs inputs, QWidget* parent = nullptr);

    // The text after "Available to ": "all accounts", "no accounts yet", or
    // the names of the allowed ids in id order ("Saved account" for an id
    // without an account).
    static QString accountSummary(const ReferenceDocument& document, const QList<Account>& accounts);

    const ReferenceDocument& document() const { return m_document; }
    const ReferenceDocument& original() const { return m_original; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Writes the working copy; closes the sheet once the store saved it.
    void save();

    QLabel* symbolLabel() const { return m_symbol; }
    QLineEdit* nameField() const { return m_name; }
    VelmButton* cancelButton() const { return m_cancel; }
    QLabel* typeLabel() const { return m_type; }
    QLabel* addedLabel() const { return m_added; }
    QLabel* deletionLabel() const { return m_deletion; }
    QLabel* sourceLabel() const { return m_source; }
    QPlainTextEdit* textEditor() const { return m_text; }
    // For a capture.
    SymbolLabel* captureAvailability() const { return m_captureAvailability; }
    // For an imported document.
    DisclosureButton* availabilityButton() const { return m_availability; }
    QWidget* availabilityContent() const { return m_availabilityContent; }
    PreviewToggle* sharingToggle() const { return m_sharing; }
    QScrollArea* accountList() const { return m_accountList; }
    // The switches of `accounts`, in their order.
    const QList<PreviewToggle*>& accountToggles() const { return m_accountToggles; }
    QLabel* noAccountsHint() const { return m_noAccountsHint; }
    QLabel* saveErrorLabel() const { return m_saveErrorLabel; }
    ProgressSpinner* spinner() const { return m_spinner; }
    VelmButton* saveButton() const { return m_saveButton; }
    QWidget* content() const { return m_content; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeAvailability();
    void setShared(bool shared);
    void setAccountAllowed(const QString& id, bool allowed);
    void finishSave(bool saved);
    void refresh();

    ReferenceDocument m_document;
    const ReferenceDocument m_original;
    DocumentLibraryStore& m_store;
    LibraryRetentionStore& m_retention;
    QList<Account> m_accounts;
    std::optional<QString> m_saveError;

    VelmGlassBackdrop* m_backdrop;
    QWidget* m_content;
    QLabel* m_symbol;
    QLineEdit* m_name;
    VelmButton* m_cancel;
    QLabel* m_type;
    QLabel* m_added;
    QLabel* m_deletion;
    QLabel* m_source;
    QPlainTextEdit* m_text;
    SymbolLabel* m_captureAvailability = nullptr;
    DisclosureButton* m_availability = nullptr;
    QWidget* m_availabilityContent = nullptr;
    PreviewToggle* m_sharing = nullptr;
    QScrollArea* m_accountList = nullptr;
    QList<PreviewToggle*> m_accountToggles;
    QLabel* m_noAccountsHint = nullptr;
    QLabel* m_saveErrorLabel;
    ProgressSpinner* m_spinner;
    VelmButton* m_saveButton;
};

// One switch of the sheet with its title beside it; a click on the title
// switches it too.
class PreviewToggle final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewToggle(const QString& title, QWidget* parent = nullptr);

    VelmSwitch* switchButton() const { return m_switch; }
    QLabel* titleLabel() const { return m_title; }
    bool isOn() const;
    // Shows `on`; the user's switch emits `switched`.
    void setOn(bool on);

Q_SIGNALS:
    void switched(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VelmSwitch* m_switch;
    QLabel* m_title;
};

} // namespace scrivla
