#pragma once
// The search through which the user adds one native language: a field and
// the translation languages not yet chosen whose name or code holds the
// typed text, ignoring case and accents. A click on a row, or Return by its
// rules, hands the code to `add`; the search stores nothing. Display names
// are folded once, when the view is made, so a keystroke only compares
// folded texts. Main thread only.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace scrivla {

class NativeLanguageSearch final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 290;
    static constexpr int listHeight = 230;

    // `codes` is the list searched, in its order (the translation codes
    // unless a test gives its own).
    NativeLanguageSearch(QStringList excluding, std::function<void(const QString&)> add, QWidget* parent = nullptr,
                         std::optional<QStringList> codes = std::nullopt);

    QLineEdit* field() const { return m_field; }
    // The codes listed for the current query, in order.
    QStringList results() const;
    // Return in the field.
    void submit();
    // The row buttons shown now, in order.
    QList<QAbstractButton*> rows() const;
    QLabel* emptyLabel() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Candidate {
        QString code;
        QString name;
        QString foldedCode;
        QString foldedName;
    };

    void showResults();

    std::vector<Candidate> m_candidates;
    std::function<void(const QString&)> m_add;
    QLineEdit* m_field;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
};

} // namespace scrivla
