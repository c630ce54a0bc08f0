#pragma once
// The two small button looks of the reply panel: the toggle chip of quick
// answers, translation and research, and the quiet secondary button. Each
// draws its rounded ground and border and colours its content (a widget the
// caller builds, with its own padding: the buttons add none); the content
// takes no clicks, so the whole frame does.

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace scrivla {

struct QuickAnswerColors {
    QColor label;
    QColor fill;
    QColor border;

    bool operator==(const QuickAnswerColors&) const = default;
};

struct QuickAnswerStyle {
    static QuickAnswerColors colors(bool selected, const std::optional<QColor>& accent, bool pressed, bool hovered,
                                    bool enabled);
    // Dimmed only when neither enabled nor selected.
    static qreal opacity(bool selected, bool enabled);
    static constexpr qreal radius = 8;
};

// A symbol drawn in its widget's foreground colour, so a button can tint it.
class TintedSymbol final : public QWidget {
    Q_OBJECT

public:
    TintedSymbol(const QString& symbol, qreal side, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// Lays `content` out centred in `button` and keeps it out of the way of clicks.
void placeButtonContent(QAbstractButton* button, QWidget* content);

class QuickAnswerButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit QuickAnswerButton(QWidget* content, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    const std::optional<QColor>& accent() const { return m_accent; }
    void setAccent(std::optional<QColor> accent);
    bool hovered() const { return m_hovered; }
    QWidget* content() const { return m_content; }

    QuickAnswerColors colors() const;
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QWidget* m_content;
    bool m_selected = false;
    std::optional<QColor> m_accent;
    bool m_hovered = false;
};

struct ReplyAuxiliaryButtonStyle {
    static QColor label(bool enabled);
    static QColor fill(bool pressed);
    static QColor border();
};

class ReplyAuxiliaryButton final : public QAbstractButton {
    Q_OBJECT

public:
    ReplyAuxiliaryButton(qreal radius, QWidget* content, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    qreal m_radius;
    QWidget* m_content;
};

} // namespace scrivla
