#pragma once
// A choice among values shown as a flat pop-up, kept in step with a binding
// in both directions, and its framed, hover-outlined form used as the control
// of preference rows.
//
// The rules live in the non-template base, which works on the list of titles
// and an index; the typed pickers only turn options into titles and write the
// picked option through the binding. Only the user's pick (`activated`)
// reaches the binding, so an update from the binding never echoes back.

#include "PreferenceBinding.h"

#include <QComboBox>

#include <functional>
#include <vector>

namespace scrivla {

class VelmOverlay;

class NativePreferencePickerBase : public QComboBox {
    Q_OBJECT

public:
    explicit NativePreferencePickerBase(QWidget* parent = nullptr);

    // Applies the current state: the items are rebuilt only when `titles`
    // differ (count, order or text); the index is selected only when it
    // differs (−1 when the selection is not among the options).
    void apply(const QStringList& titles, int selectedIndex, const QString& toolTip, const QString& title);

    QStringList itemTitles() const;
    // The width that shows the widest title whole, with the chevron.
    int titlesWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user picked the item at `index`, while enabled and within the items.
    void picked(int index);
    // The items were rebuilt with other titles.
    void titlesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A tool tip that shows `text` as written, even when it looks like markup.
QString plainToolTip(const QString& text);

template <typename T>
class NativePreferencePicker final : public NativePreferencePickerBase {
public:
    using Binding = PreferenceBinding<T>;

    NativePreferencePicker(QString title, Binding selection, std::vector<T> options,
                           std::function<QString(const T&)> label, QWidget* parent = nullptr)
        : NativePreferencePickerBase(parent), m_title(std::move(title)), m_selection(std::move(selection)),
          m_options(std::move(options)), m_label(std::move(label))
    {
        connect(this, &NativePreferencePickerBase::picked, this, [this](int index) {
            // The options may have shrunk since the items were built.
            if (index < 0 || size_t(index) >= m_options.size())
                return;
            m_selection.set(m_options[size_t(index)]);
            refresh();
        });
        refresh();
    }

    const std::vector<T>& options() const { return m_options; }
    void setOptions(std::vector<T> options)
    {
        m_options = std::move(options);
        refresh();
    }

    // Reads the binding again; call it when the selection changed elsewhere.
    void refresh()
    {
        QStringList titles;
        int selected = -1;
        const T current = m_selection.get();
        for (size_t i = 0; i < m_options.size(); ++i) {
            titles.append(m_label(m_options[i]));
            if (selected < 0 && m_options[i] == current)
                selected = int(i);
        }
        apply(titles, selected, m_label(current), m_title);
    }

private:
    QString m_title;
    Binding m_selection;
    std::vector<T> m_options;
    std::function<QString(const T&)> m_label;
};

// The outline's opacity: shown only while enabled and hovered, stronger with
// increased contrast.
qreal compactPickerOutlineOpacity(bool enabled, bool hovered, bool increasedContrast);

class CompactPreferencePickerFrame : public QWidget {
    Q_OBJECT

public:
    // Takes `picker` into a frame `width` × 28, or wider when a title needs
    // it: a title is never cut short.
    CompactPreferencePickerFrame(NativePreferencePickerBase* picker, int width, QWidget* parent = nullptr);

    NativePreferencePickerBase* pickerBase() const { return m_picker; }
    bool hovering() const { return m_hovering; }
    qreal outlineOpacity() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void fitTitles();

    int m_width;
    NativePreferencePickerBase* m_picker;
    VelmOverlay* m_outline;
    bool m_hovering = false;
};

template <typename T>
class CompactPreferencePicker final : public CompactPreferencePickerFrame {
public:
    CompactPreferencePicker(QString title, typename NativePreferencePicker<T>::Binding selection, std::vector<T> options,
                            std::function<QString(const T&)> label, int width, QWidget* parent = nullptr)
        : CompactPreferencePickerFrame(
              new NativePreferencePicker<T>(std::move(title), std::move(selection), std::move(options), std::move(label)),
              width, parent)
    {
    }

    NativePreferencePicker<T>* picker() const { return static_cast<NativePreferencePicker<T>*>(pickerBase()); }
    void refresh() { picker()->refresh(); }
};

} // namespace scrivla
