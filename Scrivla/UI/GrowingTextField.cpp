#include "GrowingTextField.h"

#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
    // The plain-text layout lays blocks out lazily: asking for a block's
    // rectangle lays it out at the current width first.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (layout)
            layout->blockBoundingRect(block);
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    return std::clamp(lines, m_minimumLines, m_maximumLines);
}

void GrowingTextField::setLeastHeight(int height)
{
    m_leastHeight = height;
    fitHeight();
}

void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::fitHeight()
{
    // The frame and the viewport's margins lie around the text's viewport.
    const QMargins around = viewportMargins();
    const int chrome = 2 * frameWidth() + around.top() + around.bottom();
    // The blocks shown, as laid out (with the document's margins they carry),
    // then what the plain-text view keeps free below its last line before it
    // counts that line as shown: one more margin and a pixel. Lines not there
    // yet (an empty field's least lines) count one spacing each.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    const int wanted = visibleLines();
    int counted = 0;
    qreal content = 0;
    for (QTextBlock block = document()->begin(); layout && block.isValid() && counted < wanted;
         block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        const int count = std::max(1, lines->lineCount());
        if (counted + count <= wanted) {
            content += rect.height();
            counted += count;
            continue;
        }
        for (int index = 0; index < lines->lineCount() && counted < wanted; ++index, ++counted)
            content += lines->lineAt(index).height();
    }
    content += (wanted - counted) * QFontMetricsF(font()).lineSpacing();
    const int height = std::max(m_leastHeight, int(std::ceil(content + document()->documentMargin() + 1)) + chrome);
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace scrivla
