#include "GrowingTextField.h"

#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace scrivla {

GrowingTextField::GrowingTextField(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minimumLines(minimumLines), m_maximumLines(maximumLines)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fitHeight);
    fitHeight();
}

int GrowingTextField::visibleLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, m_minimumLines, m_maximumLines);
}

void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::fitHeight()
{
    const QMargins frame = contentsMargins();
    const int margins = int(document()->documentMargin() * 2) + frame.top() + frame.bottom();
    const int height = fontMetrics().lineSpacing() * visibleLines() + margins;
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace scrivla
