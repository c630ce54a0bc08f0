#pragma once
// The kit settings pages are put together from: the category navigation, the
// panel layout, the detail sheet, and groups of rows with their switches,
// action buttons and information buttons. The components keep no settings:
// values arrive as bindings and closures from the page. Every text may come
// from outside the program and is shown as plain text.

#include "PreferenceBinding.h"
#include "PreferencesCategory.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <optional>

class QLabel;
class QTextEdit;
class QVBoxLayout;

namespace scrivla {

class AppTypography;
class VelmButton;
class VelmGlassCard;
class VelmPageHeading;
class VelmSegmentedControl;

// Four segments, one per category in declaration order; choosing one, by a
// click or by Left and Right while the bar has the keyboard, writes it through
// the binding.
class PreferencesNavigation final : public QWidget {
    Q_OBJECT

public:
    explicit PreferencesNavigation(PreferenceBinding<PreferencesCategory> selection, QWidget* parent = nullptr);

    QList<QAbstractButton*> segments() const;
    // Reads the binding again.
    void refresh();

private:
    void choose(int index);

    PreferenceBinding<PreferencesCategory> m_selection;
    VelmSegmentedControl* m_control;
};

// The Preferences page: heading, navigation, then the page body across the
// full width; compact body font, quiet buttons and small controls inside.
class PreferencesPanelLayout final : public QWidget {
    Q_OBJECT

public:
    PreferencesPanelLayout(PreferenceBinding<PreferencesCategory> selection, QWidget* content, AppTypography& typography,
                           QWidget* parent = nullptr);

    VelmPageHeading* heading() const { return m_heading; }
    PreferencesNavigation* navigation() const { return m_navigation; }
    QWidget* content() const { return m_content; }

private:
    VelmPageHeading* m_heading;
    PreferencesNavigation* m_navigation;
    QWidget* m_content;
};

// Secondary settings in a window-modal sheet: a header with the title and
// "Done", a divider, and the content in a vertical scroll view. "Done" and
// Escape both dismiss it. Its height is computed again each time it is
// shown.
class PreferencesDetailSheet final : public QDialog {
    Q_OBJECT

public:
    // The available height of the primary screen; none without a screen.
    using ScreenHeight = std::function<std::optional<int>()>;

    PreferencesDetailSheet(const QString& title, QWidget* content, AppTypography& typography, QWidget* parent,
                           ScreenHeight screenHeight = {});

    // 620 × 620, or less high on a screen whose available height − 80 is
    // smaller.
    static QSize sheetSize(std::optional<int> screenHeight);

    VelmButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ScreenHeight m_screenHeight;
    VelmButton* m_done;
};

// A titled card of rows: the title upper-cased above a glass card.
class CompactPreferenceGroup final : public QWidget {
    Q_OBJECT

public:
    explicit CompactPreferenceGroup(const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Rows with a divider between each two.
    void addRows(std::initializer_list<QWidget*> rows);
    QLabel* titleLabel() const { return m_title; }
    VelmGlassCard* card() const { return m_card; }

private:
    QLabel* m_title;
    VelmGlassCard* m_card;
    QVBoxLayout* m_rows;
};

class PreferencesInfoButton;

// One setting: the title (with an information button right after it when
// there is information), the subtitle when there is one, and the control at
// its own size on the right. Texts wrap; they are never cut.
class CompactPreferenceRow final : public QWidget {
    Q_OBJECT

public:
    CompactPreferenceRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> information,
                         QWidget* control, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    PreferencesInfoButton* infoButton() const { return m_info; }
    QWidget* control() const { return m_control; }

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    PreferencesInfoButton* m_info = nullptr;
    QWidget* m_control;
};

// A 1-point line in the hairline colour across its width, starting
// `leadingInset` in.
QWidget* makeHairline(int leadingInset = 0);

// A hairline between rows, lined up with the row texts.
class CompactPreferenceDivider final : public QWidget {
    Q_OBJECT

public:
    explicit CompactPreferenceDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small on/off switch, drawn here since Qt has none.
class VelmSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit VelmSwitch(QWidget* parent = nullptr);

    // The track's colour while on; teal unless set.
    void setOnColor(QColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_onColor;
};

// "Enabled" in teal or "Disabled" in the secondary colour, then the switch;
// both follow the binding at once. While it cannot be used the word is in the
// secondary colour whatever the value, so a switch that has no effect (a
// locked profile, nothing learned) does not read as in force.
class CompactPreferenceSwitch final : public QWidget {
    Q_OBJECT

public:
    CompactPreferenceSwitch(const QString& title, PreferenceBinding<bool> enabled, QWidget* parent = nullptr);

    QLabel* stateLabel() const { return m_state; }
    VelmSwitch* toggle() const { return m_switch; }
    // Reads the binding again.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    PreferenceBinding<bool> m_enabled;
    QLabel* m_state;
    VelmSwitch* m_switch;
};

// A quiet small button whose label sits in a frame `width` − 24 wide and 14
// high.
class CompactPreferenceAction final : public QWidget {
    Q_OBJECT

public:
    CompactPreferenceAction(const QString& title, int width, std::function<void()> action, QWidget* parent = nullptr);

    QSize labelFrame() const { return m_labelFrame; }
    VelmButton* button() const { return m_button; }

private:
    QSize m_labelFrame;
    VelmButton* m_button;
};

// The popover of an information button: the title over the selectable detail.
class PreferencesInfoPopover final : public QFrame {
    Q_OBJECT

public:
    // Without a title only the detail shows, 16 in from the edges.
    PreferencesInfoPopover(const QString& title, const QString& detail, QWidget* anchor, int width = 300);

    QLabel* titleLabel() const { return m_title; }
    // Selectable, with 3 points between lines.
    QTextEdit* detailText() const { return m_detail; }

Q_SIGNALS:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QLabel* m_title;
    QTextEdit* m_detail;
};

// A small "info.circle" button; each press opens or closes a popover with
// the title and the detail.
class PreferencesInfoButton final : public QAbstractButton {
    Q_OBJECT

public:
    PreferencesInfoButton(const QString& title, const QString& detail, QWidget* parent = nullptr);

    // The popover `width` wide, showing the detail alone.
    void setDetailOnlyPopover(int width);

    bool showing() const { return m_popover != nullptr; }
    PreferencesInfoPopover* popover() const { return m_popover; }
    // What the popover tells.
    const QString& detail() const { return m_detail; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    QString m_title;
    QString m_detail;
    std::optional<int> m_detailOnlyWidth;
    QPointer<PreferencesInfoPopover> m_popover;
};

} // namespace scrivla
