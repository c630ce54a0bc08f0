#pragma once
// One learned writing profile on the Writing Style page: a row that names
// the account with its language, example count and how well established the
// style is, and opens to show what was learned (reply and sentence length,
// greeting, sign-off, tone) and when the sample was taken. The page gives the
// content; the row only tells it when it was clicked.

#include "ScrivlaCore/Learning/LearnedStyle.h"

#include <QAbstractButton>
#include <QDateTime>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class LearnedProfileView final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString accountID;
        QString name;
        LearnedStyle style;
        std::optional<QDateTime> completedAt;
        bool expanded = false;

        bool operator==(const Content&) const = default;
    };
    // One cell of the learned-style grid.
    struct Measure {
        QString label;
        QString value;
        QString detail;

        bool operator==(const Measure&) const = default;
    };

    // The current locale's name of the style's language; "Language varies"
    // without a language or when the locale has no name for it.
    static QString languageName(const std::optional<QString>& code);
    static QString quality(const LearnedStyle& style);
    static QString detailLine(const LearnedStyle& style);
    // "Reply length", "Sentences", "Greeting", "Sign-off", in that order.
    static std::vector<Measure> measures(const LearnedStyle& style);

    explicit LearnedProfileView(const Content& content, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    // Draws `content` when it differs from what is shown.
    void setContent(const Content& content);

    QAbstractButton* rowButton() const { return m_row; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_detail; }
    // "chevron.down" while expanded, else "chevron.right".
    const QString& chevron() const { return m_chevronName; }
    // Null while collapsed.
    QWidget* details() const { return m_details; }

Q_SIGNALS:
    void clicked(const QString& accountID);

private:
    void draw();
    QWidget* makeDetails() const;

    Content m_content;
    QAbstractButton* m_row;
    QLabel* m_name;
    QLabel* m_detail;
    QLabel* m_chevron;
    QString m_chevronName;
    QVBoxLayout* m_column;
    QWidget* m_details = nullptr;
};

} // namespace scrivla
