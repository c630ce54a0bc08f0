#pragma once
// Text with attribute runs, as Accessibility hands out rich text. Attributes
// are name/value texts (a font, a colour, a link, an attachment); two texts are
// equal when their characters and the attributes of every character are equal,
// however the runs were built. Positions and lengths are UTF-16 units.

#include <QString>

#include <map>
#include <vector>

namespace scrivla::platform {

class AXAttributedText {
public:
    using Attributes = std::map<QString, QString>;
    struct Run {
        qsizetype length = 0;
        Attributes attributes;
        bool operator==(const Run&) const = default;
    };

    AXAttributedText() = default;
    explicit AXAttributedText(QString text, Attributes attributes = {});

    const QString& string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    const std::vector<Run>& runs() const { return m_runs; }
    // The attributes of the character at `position` (none outside the text).
    Attributes attributesAt(qsizetype position) const;

    // The part from `position` for `length` units, clamped to the text.
    AXAttributedText mid(qsizetype position, qsizetype length) const;
    void append(const AXAttributedText& other);
    // `position` is clamped to the text.
    void insert(qsizetype position, const AXAttributedText& other);
    // Removes up to `length` units from `position`, clamped to the text.
    void remove(qsizetype position, qsizetype length);

    bool operator==(const AXAttributedText&) const = default;

private:
    void normalize();

    QString m_text;
    std::vector<Run> m_runs;
};

} // namespace scrivla::platform
