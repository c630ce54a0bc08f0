#pragma once
// One row of the library list: the item's icon, its title over its type line,
// the day and time it was saved, the day it will be deleted, and a mark when
// an imported document has no Mail account yet. A click opens the item, or
// chooses it in selection mode; the trailing buttons open and delete. The row
// only calls the actions it is given and changes no data itself. The list
// gives it new state on every redraw; `hovering` is its own. Main thread only.

#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;

namespace scrivla {

class PlainSymbolButton;
class VelmIconBadge;

class LibraryItemRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 46;

    // What the list decides for the row.
    struct State {
        LibraryRetentionPolicy policy;
        // The moment the deletion day is measured against.
        QDateTime now;
        // Highlighted as chosen; the trailing buttons show without hovering.
        bool selected = false;
        // Selection mode: a leading checkbox, clicks choose, no trailing buttons.
        bool checkbox = false;
        bool checked = false;
        // Only the delete button, always shown, in a narrow slot.
        bool compactDelete = false;

        bool operator==(const State&) const = default;
    };

    struct Actions {
        std::function<void()> open;
        std::function<void()> choose;
        std::function<void()> remove;
    };

    LibraryItemRow(ReferenceDocument document, State state, Actions actions, QWidget* parent = nullptr);

    const ReferenceDocument& document() const { return m_document; }
    const State& state() const { return m_state; }
    // The list's redraw: the item (it may have changed) and the state.
    void apply(const ReferenceDocument& document, const State& state);
    bool hovering() const { return m_hovering; }

    // An imported document that is neither shared nor assigned to an account.
    static bool lacksAccount(const ReferenceDocument& document);
    // The deletion day is near (two days or less, or past): warm, else secondary.
    static bool deletionIsNear(const QDateTime& expiry, const QDateTime& now);

    QColor background() const;
    // Shown in selection mode only.
    QCheckBox* checkbox() const { return m_checkbox; }
    QAbstractButton* mainButton() const { return m_main; }
    VelmIconBadge* icon() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* missingAccountMark() const { return m_missingAccount; }
    QLabel* typeLabel() const { return m_type; }
    QLabel* savedDayLabel() const { return m_savedDay; }
    QLabel* savedTimeLabel() const { return m_savedTime; }
    QLabel* deletionLabel() const { return m_deletion; }
    QWidget* trailingSlot() const { return m_trailing; }
    PlainSymbolButton* openButton() const { return m_openButton; }
    PlainSymbolButton* deleteButton() const { return m_deleteButton; }
    // The trailing buttons can be seen and used.
    bool trailingShown() const;
    // "Open" and "Delete…", as the secondary click shows them.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();
    void setHovering(bool hovering);
    void call(const std::function<void()>& action) const;

    ReferenceDocument m_document;
    State m_state;
    Actions m_actions;
    bool m_hovering = false;

    QCheckBox* m_checkbox;
    QAbstractButton* m_main;
    VelmIconBadge* m_icon;
    QLabel* m_title;
    QLabel* m_missingAccount;
    QLabel* m_type;
    QLabel* m_savedDay;
    QLabel* m_savedTime;
    QLabel* m_deletion;
    QWidget* m_trailing;
    PlainSymbolButton* m_openButton;
    PlainSymbolButton* m_deleteButton;
};

} // namespace scrivla
