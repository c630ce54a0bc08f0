#pragma once
// A generated suggestion's text as the reader sees it before using it: on
// the kit's glass card, in the surface's own type and primary text colour,
// wrapping and selectable, set as plain text (it is service text, never
// markup). Without a height limit the card is as tall as its text; with one
// it is as tall as its text up to the limit and scrolls inside it, so a short
// suggestion leaves no empty space and a long one does not push everything
// else away. With a limit it can also keep room for the texts it switches
// between: as tall as the tallest of them, so a switch moves nothing below.
// Main thread only.

#include "GlassAppearance.h"

#include <QScrollArea>
#include <QStringList>

#include <optional>
#include <utility>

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
    // With a height limit: the card is as tall as the tallest of `texts` and
    // the text on show, up to the limit. Without one it has no effect.
    void setRoomFor(const QStringList& texts);
    const QStringList& roomFor() const { return m_room; }

    QLabel* textLabel() const { return m_text; }
    // The card's column: anything placed above the text goes here.
    QVBoxLayout* column() const { return m_column; }
    // None without a height limit.
    QScrollArea* scrollArea() const;

private:
    // As tall as the text at the width it gets, up to the limit.
    class BoundedScroll final : public QScrollArea {
    public:
        BoundedScroll(QWidget* body, int limit, const SuggestionTextCard& card);

        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override;
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override;

    private:
        int m_limit;
        const SuggestionTextCard& m_card;
    };

    // The height the room's tallest text takes at `width`.
    int roomHeight(int width) const;

    QVBoxLayout* m_column;
    QLabel* m_text;
    BoundedScroll* m_scroll = nullptr;
    QStringList m_room;
    // Lays the room's texts out as the text on show is laid out; never shown.
    QLabel* m_measure = nullptr;
    mutable std::optional<std::pair<int, int>> m_roomAtWidth;
};

} // namespace scrivla
