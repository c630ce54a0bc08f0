#pragma once
// A generated suggestion's text as the reader sees it before using it: on
// the kit's glass card, in the surface's own type and primary text colour,
// wrapping and selectable, set as plain text (it is service text, never
// markup). Without a height limit the card is as tall as its text; with one
// it is as tall as its text up to the limit and scrolls inside it, so a short
// suggestion leaves no empty space and a long one does not push everything
// else away. Main thread only.

#include "GlassAppearance.h"

#include <QScrollArea>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class SuggestionTextCard final : public VelmGlassCard {
    Q_OBJECT

public:
    static constexpr int spacing = 8;

    SuggestionTextCard(int padding, const QFont& font, std::optional<int> textHeightLimit = std::nullopt,
                       QWidget* parent = nullptr);

    QString text() const;
    // A new text starts scrolled to its top.
    void setText(const QString& text);

    QLabel* textLabel() const { return m_text; }
    // The card's column: anything placed above the text goes here.
    QVBoxLayout* column() const { return m_column; }
    // None without a height limit.
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    // As tall as the text at the width it gets, up to the limit.
    class BoundedScroll final : public QScrollArea {
    public:
        BoundedScroll(QWidget* body, int limit);

        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override;
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override;

    private:
        int m_limit;
    };

    QVBoxLayout* m_column;
    QLabel* m_text;
    QScrollArea* m_scroll = nullptr;
};

} // namespace scrivla
