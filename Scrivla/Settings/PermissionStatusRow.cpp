/*
 * Draws a row that is laid out once in the constructor and then filled by setState. Until the
 * first setState the status and the button have no text, so the owner has to call it before the
 * row is of use. Each call writes the whole state to the widgets without comparing it to the old
 * one. A press goes straight to the callback given at construction and does not alter the state,
 * so a result shows only through another setState.
 */
#include "PermissionStatusRow.h"

#include "Scrivla/UI/AccessibleRole.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

PermissionStatusRow::PermissionStatusRow(const QString& title, const QString& icon, const QString& detail,
                                         const QString& information, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    setAccessibleRole(this, QAccessible::Grouping);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new VelmIconBadge(icon, VelmTheme::teal()), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(makePlainLabel(title, AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText()));
    m_info = new PreferencesInfoButton(title, information);
    m_info->setDetailOnlyPopover(290);
    titleRow->addWidget(m_info);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(makeWrappingLabel(detail, AppTypography::systemFont(11), VelmTheme::secondaryText()));
    row->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(5);
    m_status = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailing->addWidget(m_status, 0, Qt::AlignRight);
    m_action = new VelmButton({});
    VelmControlSize::set(m_action, ControlSize::small);
    trailing->addWidget(m_action, 0, Qt::AlignRight);
    row->addLayout(trailing);

    // An empty function would throw std::bad_function_call when pressed, so a real one must be
    // given wherever an action title is shown.
    connect(m_action, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void PermissionStatusRow::setState(const State& state)
{
    m_state = state;
    m_status->setText(state.status);
    // Only the text colour is replaced, in a copy of the label's palette; its other colours stay.
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, state.allowed ? VelmTheme::teal() : VelmTheme::secondaryText());
    m_status->setPalette(palette);
    m_action->setText(state.actionTitle);
    // A row with no place to send the user to shows no button.
    m_action->setVisible(!state.actionTitle.isEmpty());
    m_action->setEnabled(!state.busy);
    m_action->updateGeometry();
    // The name contains the status and so must be set with each state: the title "Mail" and the
    // status "Allowed" give "Mail: Allowed".
    setAccessibleName(m_title + u": "_s + state.status);
}

} // namespace scrivla
