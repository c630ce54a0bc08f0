#pragma once
// The settings window's Library page: the heading with the auto-delete
// choice, the running screen capture's step (as the tray shows it), the
// whole library list, the saved writing knowledge card, and the
// "Privacy & storage" link. The page
// keeps no data: the period lives in the retention store, the items in the
// library store. A shorter period that would delete kept items asks first
// ("Apply shorter storage?"); a period is saved before it is published, and
// keeps the policy's adoption date. Each showing of the page removes the
// items that expired meanwhile. Main thread only.

#include "ReplyKnowledgeView.h"

#include "ScrivlaCore/Library/LibraryStorageDuration.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QMessageBox;

namespace scrivla {

class AppTypography;
class Clock;
class DocumentLibraryStore;
class DocumentLibraryView;
class LibraryRetentionStore;
class MailLearningSource;
class MenuCaptureSource;
class PlainSymbolButton;
class PreferencesInfoButton;
class PreferencesStore;
class VelmPageHeading;
template <typename T>
class NativePreferencePicker;

// What the library keeps and where its text goes: the popover of "Privacy &
// storage".
class LibraryPrivacyInfo final : public QWidget {
    Q_OBJECT

public:
    static constexpr int infoWidth = 340;

    explicit LibraryPrivacyInfo(QWidget* parent = nullptr);

    // The paragraphs, in order.
    static QStringList paragraphs();
};

class KnowledgeWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        DocumentLibraryStore& documents;
        LibraryRetentionStore& retention;
        Clock& clock;
        AppTypography& typography;
        // The Mail accounts offered in the preview and the learned styles;
        // none: no accounts, no styles.
        MailLearningSource* learning = nullptr;
        // The saved writing knowledge card's reply settings and lock; the
        // page has no card without both.
        PreferencesStore* preferences = nullptr;
        KnowledgeLockServices knowledgeLock = {};
        // The screen capture whose running step the page shows; none: no
        // capture line.
        const MenuCaptureSource* capture = nullptr;
    };

    static constexpr int pickerWidth = 110;

    explicit KnowledgeWorkspaceView(Inputs inputs, QWidget* parent = nullptr);
    ~KnowledgeWorkspaceView() override;

    // "Until deleted", or "<n> days".
    static QString durationLabel(LibraryStorageDuration duration);
    // The auto-delete explanation, with the adoption date in the user's
    // locale.
    QString autoDeleteExplanation() const;

    // The user picked `duration`: applied at once unless it would expire a
    // kept item now, which asks first.
    void chooseDuration(LibraryStorageDuration duration);
    // Saves and publishes `duration`, keeping the adoption date.
    void applyDuration(LibraryStorageDuration duration);
    const std::optional<LibraryStorageDuration>& pendingDuration() const { return m_pendingDuration; }

    VelmPageHeading* heading() const { return m_heading; }
    // The heading stands above the auto-delete control.
    bool narrow() const { return m_narrow; }
    QWidget* retentionControl() const { return m_retentionControl; }
    NativePreferencePicker<LibraryStorageDuration>* picker() const { return m_picker; }
    PreferencesInfoButton* infoButton() const { return m_info; }
    DocumentLibraryView* library() const { return m_library; }
    // The running capture's line: hidden while no capture runs.
    QWidget* captureLine() const { return m_captureLine; }
    QString captureText() const;
    // None without the reply settings or the owner authentication.
    ReplyKnowledgeView* knowledge() const { return m_knowledge; }
    PlainSymbolButton* privacyButton() const { return m_privacy; }
    // The privacy popover while open.
    QWidget* privacyPopover() const { return m_privacyPopover; }
    QMessageBox* confirmation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void togglePrivacy();
    void arrangeHeading(bool force);
    void showCapture();

    DocumentLibraryStore& m_documents;
    LibraryRetentionStore& m_retention;
    Clock& m_clock;
    std::optional<LibraryStorageDuration> m_pendingDuration;

    QBoxLayout* m_headingArea;
    VelmPageHeading* m_heading;
    QWidget* m_retentionControl;
    NativePreferencePicker<LibraryStorageDuration>* m_picker;
    PreferencesInfoButton* m_info;
    DocumentLibraryView* m_library;
    const MenuCaptureSource* m_capture;
    QWidget* m_captureLine = nullptr;
    QLabel* m_captureText = nullptr;
    ReplyKnowledgeView* m_knowledge = nullptr;
    PlainSymbolButton* m_privacy;
    QPointer<QWidget> m_privacyPopover;
    QPointer<QMessageBox> m_confirmation;
    bool m_narrow = false;
};

} // namespace scrivla
