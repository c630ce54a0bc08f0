#pragma once
// A plain-text field that grows with its text between a least and a most
// number of lines (wrapped lines count), then scrolls. It never takes rich
// text; Tab moves the focus on.

#include <QPlainTextEdit>

namespace scrivla {

class GrowingTextField final : public QPlainTextEdit {
    Q_OBJECT

public:
    GrowingTextField(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    // The lines shown now, within the bounds.
    int visibleLines() const;
    // The field is never shorter than this, whatever its lines (a style's
    // least height; a fitted height would replace a plain minimum).
    void setLeastHeight(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_minimumLines;
    int m_maximumLines;
    int m_leastHeight = 0;
};

} // namespace scrivla
