#pragma once
// The library page's filter and sort row: a capsule button for each
// category with its count, in a rounded container read as one group ("Filter
// library"), and the sort picker ("Sort library", 132 wide). The two stand
// side by side when the width allows, else the filter above the sort picker;
// the choice is made again on every resize. Main thread only.

#include "ScrivlaCore/Library/LibraryBrowser.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

namespace scrivla {

class NativePreferencePickerBase;
template <typename T>
class NativePreferencePicker;

// One category's capsule: its label and count.
class LibraryFilterButton final : public QAbstractButton {
    Q_OBJECT

public:
    LibraryFilterButton(LibraryCategory category, QWidget* parent = nullptr);

    LibraryCategory category() const { return m_category; }
    int count() const { return m_count; }
    bool chosen() const { return m_chosen; }
    void setContent(int count, bool chosen);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    static QFont countFont();

    LibraryCategory m_category;
    int m_count = 0;
    bool m_chosen = false;
};

class LibraryFilterBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sortWidth = 132;
    static constexpr int rowSpacing = 12;
    static constexpr int minimumGap = 4;
    static constexpr int stackSpacing = 10;

    struct Choices {
        std::function<LibrarySort()> sort;
        std::function<void(LibraryCategory)> chooseCategory;
        std::function<void(LibrarySort)> chooseSort;
    };

    explicit LibraryFilterBar(Choices choices, QWidget* parent = nullptr);

    // The counts of `allCases` order, and the chosen category.
    void setContent(const std::array<int, 3>& counts, LibraryCategory chosen);

    QWidget* filterControl() const { return m_filter; }
    LibraryFilterButton* button(LibraryCategory category) const;
    NativePreferencePicker<LibrarySort>* sortPicker() const { return m_sort; }
    // The filter stands above the sort picker.
    bool stacked() const { return m_stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fits(int width) const;
    void place();

    QWidget* m_filter;
    std::array<LibraryFilterButton*, 3> m_buttons{};
    NativePreferencePicker<LibrarySort>* m_sort;
    bool m_stacked = false;
};

} // namespace scrivla
