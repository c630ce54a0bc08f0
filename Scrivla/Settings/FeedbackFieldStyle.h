#pragma once
// The look of the feedback form's text fields: a dark translucent panel with
// rounded corners and a 1-point inner border, warm at 65 % while the field
// has keyboard focus and white at 12 % otherwise. The line fields and the
// message editor draw it themselves.

#include <QLineEdit>
#include <QPlainTextEdit>

namespace scrivla {

struct FeedbackFieldStyle {
    static constexpr qreal radius = 8;
    static QColor borderColor(bool focused);
    static void paint(QPainter& painter, const QRectF& rect, bool focused);
};

// A one-line field of the form; Return starts nothing.
class FeedbackLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit FeedbackLineEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The message editor on its panel: 13-point text, 166 high, scrolling
// inside.
class FeedbackMessageEditor final : public QWidget {
    Q_OBJECT

public:
    explicit FeedbackMessageEditor(QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_editor;
};

} // namespace scrivla
