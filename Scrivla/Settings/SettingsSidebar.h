#pragma once
// The settings window's left column: the word mark, "YOUR SPACE" with one
// navigation row per page the window has, and below the list a fixed foot
// with "Quick menu", "Feedback & contact" and the account row. It keeps no
// state: the selection follows the coordinator's page name, the focus ring
// the view's `sidebarFocus`, the account row the sign-in.

#include "SettingsPages.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class SettingsCoordinator;
class SettingsView;
class SidebarUtilityButton;

// One navigation row: the icon and the title on a rounded rectangle that is
// filled while the row's page shows. Takes keyboard focus only from the
// keyboard; the view's focus ring is drawn over it.
class SettingsSidebarRow final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor icon;
        QColor title;
        QColor fill;
        QColor border;
        bool semibold = false;
        bool operator==(const Look&) const = default;
    };

    static constexpr qreal radius = 11;

    // `assetImage`: one of the program's template images shown instead of
    // the symbol.
    SettingsSidebarRow(const QString& pageName, const QString& title, const QString& symbol,
                       std::optional<QString> assetImage, QWidget* parent = nullptr);

    static Look look(bool selected);

    const QString& pageName() const { return m_pageName; }
    const QString& symbol() const { return m_symbol; }
    const std::optional<QString>& assetImage() const { return m_assetImage; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool focusRingShown() const { return m_ring; }
    void setFocusRingShown(bool shown);
    // The title's font size: 12, or down to 92 % of it to fit `width`.
    qreal titleSize(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_pageName;
    QString m_symbol;
    std::optional<QString> m_assetImage;
    bool m_selected = false;
    bool m_ring = false;
};

// The account row: the person symbol (filled while signed in), "Your
// account" over "Connected" or "Sign in to Scrivla", and a chevron.
class SettingsAccountRow final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal radius = 11;

    explicit SettingsAccountRow(QWidget* parent = nullptr);

    static QString symbol(bool signedIn);
    static QString status(bool signedIn);
    // White at 6.5 % on the account page, else 2.5 %.
    static QColor fill(bool selected);

    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool m_signedIn = false;
    bool m_selected = false;
};

class SettingsSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 200;
    static constexpr int padding = 14;

    explicit SettingsSidebar(SettingsView& view, QWidget* parent = nullptr);

    // A row is selected for its own page name, the Library row also for the
    // Library's old names.
    static bool rowSelected(const QString& rowPage, const QString& section);

    // Reads the page name, the sign-in and the focus again.
    void refresh();

    QList<SettingsSidebarRow*> rows() const { return m_rows; }
    SettingsSidebarRow* row(const QString& pageName) const;
    QScrollArea* list() const { return m_list; }
    QWidget* foot() const { return m_foot; }
    SidebarUtilityButton* quickMenuButton() const { return m_quickMenu; }
    // Null until the Feedback & Contact page exists.
    SidebarUtilityButton* feedbackButton() const { return m_feedback; }
    SettingsAccountRow* accountRow() const { return m_account; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addRow(QVBoxLayout* layout, const QString& pageName, const QString& title, const QString& symbol,
                std::optional<QString> assetImage);
    void showQuickMenu();

    SettingsView& m_view;
    QList<SettingsSidebarRow*> m_rows;
    QScrollArea* m_list;
    QWidget* m_foot;
    SidebarUtilityButton* m_quickMenu;
    SidebarUtilityButton* m_feedback = nullptr;
    SettingsAccountRow* m_account;
};

} // namespace scrivla
