#pragma once
// The sheet in which the user chooses a new combination for one global
// shortcut: records it or composes it by hand, reads its clash report and
// saves it through the shortcut's owner. While the sheet is in front of the
// active program, the other shortcut's hot key is set aside so its
// combination reaches the recorder; a combination equal to the other
// shortcut is refused. Everything shown is read again from the recorder
// whenever it changes. Main thread only.

#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "Scrivla/Shortcut/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QDialog>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace scrivla {

namespace platform {
class ApplicationActivation;
} // namespace platform

class AppTypography;
class ShortcutKeycaps;
class VelmButton;

// A modifier key of the manual chooser: its label on a key that is lit
// while the candidate holds the modifier.
class ShortcutModifierKey final : public QAbstractButton {
    Q_OBJECT

public:
    ShortcutModifierKey(const QString& label, const QString& name, QWidget* parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override { return {34, 30}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

// The big button that starts a recording, with what it shows.
class ShortcutRecordPad final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ShortcutRecordPad(QWidget* parent = nullptr);

    // Recording (with the modifiers held), a candidate, or neither.
    void present(bool recording, ShortcutModifiers held, const std::optional<KeyboardShortcut>& candidate);
    bool recording() const { return m_recording; }
    // What the pad says in words: the live text while recording, else none.
    QString liveText() const;
    QString caption() const;
    // The candidate's keycaps, when shown.
    ShortcutKeycaps* keycaps() const { return m_keycaps; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_recording = false;
    QVBoxLayout* m_layout;
    QWidget* m_picture = nullptr;
    QLabel* m_live = nullptr;
    ShortcutKeycaps* m_keycaps = nullptr;
    QLabel* m_caption;
};

class ShortcutEditor final : public QDialog {
    Q_OBJECT

public:
    // One row of the clash report.
    struct ClashRow {
        enum class Kind { warning, clear };
        Kind kind = Kind::warning;
        QString title;
        QString detail;
        bool operator==(const ClashRow&) const = default;
    };

    struct Services {
        ShortcutPlatform platform;
        RecorderEventMonitor& monitor;
        platform::ApplicationActivation& activation;
        AppTypography& typography;
    };

    static constexpr QSize sheetSize{610, 555};
    static inline const QString differentShortcutsMessage
        = QStringLiteral("Reply and Capture Context need different shortcuts.");
    static inline const QString lostFocusMessage = QStringLiteral(
        "Recording stopped when Scrivla lost focus. If the desktop intercepted your combination, use Choose keys manually "
        "below to check it.");
    static inline const QString systemUncheckedNote = QStringLiteral("System shortcut checking is unavailable right now.");

    // Edits the shortcut of `own`, starting from `start` (none: switched
    // off). `other` is the other shortcut's owner, when there is one. A
    // window-modal sheet over `parent`.
    ShortcutEditor(ShortcutOwner own, std::optional<ShortcutOwner> other, const std::optional<KeyboardShortcut>& start,
                   Services services, QWidget* parent = nullptr);
    ~ShortcutEditor() override;

    // The report's rows, in order, for a shown report.
    static std::vector<ClashRow> clashRows(const ShortcutPlatform::Check& check);
    static QString primaryTitle(const std::optional<ShortcutPlatform::Check>& check);
    static bool primaryEnabled(bool recording, bool hasCandidate, const std::optional<ShortcutPlatform::Check>& check);
    // The pad's words while recording with `held`.
    static QString liveText(ShortcutModifiers held);
    // A key as the key menu lists it.
    static QString keyLabel(const ShortcutPlatform& platform, quint32 keyCode);
    // What the two shortcuts hold now (none: switched off).
    struct HeldShortcuts {
        std::optional<KeyboardShortcut> edited;
        std::optional<KeyboardShortcut> other;
    };
    // The ready-made combinations worth offering, in order: those that
    // neither shortcut holds and that neither the desktop nor Mail is known
    // to use.
    static std::vector<KeyboardShortcut> freeSuggestions(const ShortcutPlatform& platform, const HeldShortcuts& held);

    ShortcutRecorder& recorder() { return m_recorder; }

    // Refresh-then-confirm: saves only a combination whose report is
    // unchanged since it was shown.
    void save();
    void cancel();

    // What a test or an assistive tool reaches.
    ShortcutRecordPad* recordPad() const { return m_pad; }
    VelmButton* primaryButton() const { return m_primary; }
    VelmButton* cancelButton() const { return m_cancel; }
    QAbstractButton* manualDisclosure() const { return m_disclosure; }
    bool manualExpanded() const;
    QToolButton* keyMenuButton() const { return m_keyButton; }
    QMenu* keyMenu() const { return m_keyMenu; }
    const std::array<ShortcutModifierKey*, 4>& modifierKeys() const { return m_modifierKeys; }
    // None when no ready-made combination is free.
    const std::vector<QAbstractButton*>& readyMadeButtons() const { return m_readyMade; }
    // The rows shown now (empty while recording or without a report).
    const std::vector<ClashRow>& shownRows() const { return m_shownRows; }
    bool systemNoteShown() const;
    // The error line shown now, when any.
    std::optional<QString> shownError() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void setOtherAside();
    void bringOtherBack();
    void programResigned();
    void chooseKey(quint32 keyCode);

    ShortcutOwner m_own;
    std::optional<ShortcutOwner> m_other;
    ShortcutPlatform m_platform;
    AppTypography& m_typography;
    ShortcutRecorder m_recorder;

    RecorderWindowAnchor* m_anchor;
    ShortcutRecordPad* m_pad;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_rows;
    QLabel* m_systemNote;
    QWidget* m_errorLine;
    QLabel* m_errorText;
    QAbstractButton* m_disclosure;
    QWidget* m_manual;
    std::array<ShortcutModifierKey*, 4> m_modifierKeys{};
    QToolButton* m_keyButton;
    QMenu* m_keyMenu;
    std::vector<QAbstractButton*> m_readyMade;
    VelmButton* m_cancel;
    VelmButton* m_primary;
    std::vector<ClashRow> m_shownRows;
    bool m_shown = false;
};

} // namespace scrivla
