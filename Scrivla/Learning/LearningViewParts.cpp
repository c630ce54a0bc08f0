#include "LearningViewParts.h"

#include "MailLearningSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace scrivla {

namespace LearningViewParts {

const QFont& captionFont()
{
    static const QFont font = AppTypography::systemFont(10);
    return font;
}

QColor readyGreen()
{
    return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
}

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    return makeWrappingLabel(text, captionFont(), color.isValid() ? color : VelmTheme::secondaryText(), parent);
}

QWidget* switchLine(const QString& title, VelmSwitch* toggle, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeWrappingLabel(title, AppTypography::compactBody(), VelmTheme::primaryText()), 1);
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return line;
}

QWidget* separator()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::hairline());
    line->setPalette(palette);
    return line;
}

std::vector<HistoryWindow> historyWindows()
{
    const auto cases = allCases(std::type_identity<HistoryWindow>());
    return {cases.begin(), cases.end()};
}

void setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

} // namespace LearningViewParts

CoalescedRefresh::CoalescedRefresh(MailLearningSource& store, QObject* owner, std::function<void()> refresh)
    : QObject(owner), m_refresh(std::move(refresh))
{
    connect(&store, &MailLearningSource::changed, this, [this] {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, &CoalescedRefresh::flush);
    });
}

void CoalescedRefresh::flush()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_refresh();
}

} // namespace scrivla
