#pragma once
// The kit's editable field: the field's text on the glass control background
// (radius 9, not primary, not pressed), inset 10 left and right and 8 above
// and below, at least 32 tall; a one-line field stands as tall as a growing
// field showing one line in its font (`oneLineHeight`). One-line and
// plain-text fields take it alike; the style lives as a child of its field
// and paints the background under the field's own painting, so the field
// keeps its behaviour. Main thread only.
//
//   VelmFieldStyle::apply(lineEdit);

#include <QMargins>
#include <QObject>

class QFont;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace scrivla {

class VelmFieldStyle final : public QObject {
    Q_OBJECT

public:
    static constexpr qreal radius = 9;
    static constexpr QMargins inset{10, 8, 10, 8};
    static constexpr int minimumHeight = 32;

    static void apply(QLineEdit* field);
    // The inset, one line of `font`, and the pixel a text view keeps free
    // below its last line; at least `minimumHeight`.
    static int oneLineHeight(const QFont& font);
    // A field that sets its own height (one that grows with its text) keeps
    // it; the inset lies in its viewport margins, which such a field counts.
    static void apply(QPlainTextEdit* field);
    // The style a field took, or none.
    static const VelmFieldStyle* of(const QWidget* field);
    // A field (or a text view's viewport) that fills nothing of its own, so
    // the background drawn under it shows through.
    static void clearBackground(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit VelmFieldStyle(QWidget* field);

    QWidget* m_field;
};

} // namespace scrivla
