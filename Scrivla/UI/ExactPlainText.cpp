/*
 * Pairs the editor's raw text with a list of what each break stood for, so the exact source text
 * can be rebuilt after edits. Loading sets both the baseline and the current content; each
 * document change then goes through follow(), which patches the current content, and the later
 * contentsChanged signal announces it. Throughout, breaks holds one entry per break character in
 * raw, in the same order.
 */
#include "ExactPlainText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace scrivla {

namespace {

constexpr QChar paragraphBreak = QChar::ParagraphSeparator;
constexpr QChar lineBreak = QChar::LineSeparator;

bool isBreak(QChar c) { return c == paragraphBreak || c == lineBreak; }

qsizetype breaksIn(QStringView raw) { return std::count_if(raw.begin(), raw.end(), isBreak); }

} // namespace

ExactPlainText::ExactPlainText(QPlainTextEdit* editor) : QObject(editor), m_editor(editor)
{
    m_current = fromRaw(editor->document()->toRawText());
    m_loaded = m_current;
    connect(editor->document(), &QTextDocument::contentsChange, this, [this](int from, int, int) { follow(from); });
    // Announced once the document has settled, so a listener may load again.
    connect(editor->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_pending)
            return;
        // Cleared before emitting, since a listener that calls setText makes the document signal
        // again from inside this handler.
        m_pending = false;
        Q_EMIT edited(m_current.text);
    });
}

// The editor's loading rules: CR LF, CR, LF and U+2029 each start a new
// paragraph; U+2028 stays a line break inside it.
ExactPlainText::Content ExactPlainText::layout(const QString& text)
{
    Content content;
    content.text = text;
    content.raw.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            content.raw.append(paragraphBreak);
            content.breaks.append(QStringLiteral("\r\n"));
            // Skips the line feed already taken with its carriage return: "a\r\nb" gives three raw
            // characters and one entry in breaks, not two.
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == paragraphBreak) {
            content.raw.append(paragraphBreak);
            content.breaks.append(QString(c));
        } else {
            content.raw.append(c);
            if (c == lineBreak)
                content.breaks.append(QString(c));
        }
    }
    return content;
}

// Content the editor holds without a known source: its breaks read as line feeds.
ExactPlainText::Content ExactPlainText::fromRaw(const QString& raw)
{
    Content content{raw, QStringList(breaksIn(raw), QStringLiteral("\n")), {}};
    content.text = assemble(content.raw, content.breaks);
    return content;
}

QString ExactPlainText::assemble(const QString& raw, const QStringList& breaks)
{
    QString text;
    text.reserve(raw.size() + breaks.size());
    qsizetype next = 0;
    for (const QChar c : raw)
        if (isBreak(c))
            text.append(breaks.at(next++));
        else
            text.append(c);
    return text;
}

void ExactPlainText::setText(const QString& text)
{
    if (text == m_current.text)
        return;
    m_loaded = layout(text);
    // setPlainText reports its change while it runs; the flag keeps follow() from taking the load
    // for an edit.
    m_loading = true;
    m_editor->setPlainText(text);
    m_loading = false;
    const QString raw = m_editor->document()->toRawText();
    // If the editor holds something other than the layout predicted, its own content wins, because
    // entries in breaks would no longer line up with it.
    if (raw != m_loaded.raw)
        m_loaded = fromRaw(raw);
    m_current = m_loaded;
    m_pending = false;
}

// Keeps what lies before the change (the document reports where it starts)
// and the unchanged end; what lies between is the person's new text.
void ExactPlainText::follow(int from)
{
    if (m_loading)
        return;
    const QString raw = m_editor->document()->toRawText();
    if (raw == m_current.raw)
        return;
    m_pending = true;
    // Back at the loaded content, the original breaks return, even those that were deleted on the
    // way.
    if (raw == m_loaded.raw) {
        m_current = m_loaded;
        return;
    }
    const QString& old = m_current.raw;
    const qsizetype shorter = std::min(old.size(), raw.size());
    // Comparing alone could run past the change among equal characters. With breaks CR LF, LF and
    // a new break typed at 0, the limit gives LF, CR LF, LF; without it the result would be CR LF,
    // LF, LF.
    const qsizetype prefixLimit = std::clamp<qsizetype>(from, 0, shorter);
    qsizetype prefix = 0;
    while (prefix < prefixLimit && old.at(prefix) == raw.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two ends from overlapping, so no break is counted
    // twice.
    while (suffix < shorter - prefix && old.at(old.size() - 1 - suffix) == raw.at(raw.size() - 1 - suffix))
        ++suffix;

    const qsizetype kept = breaksIn(QStringView(old).first(prefix));
    const qsizetype keptAtEnd = breaksIn(QStringView(old).last(suffix));
    const qsizetype added = breaksIn(QStringView(raw).sliced(prefix, raw.size() - suffix - prefix));
    QStringList breaks = m_current.breaks.mid(0, kept);
    breaks.append(QStringList(added, QStringLiteral("\n")));
    breaks.append(m_current.breaks.mid(m_current.breaks.size() - keptAtEnd));
    m_current.text = assemble(raw, breaks);
    m_current.raw = raw;
    m_current.breaks = std::move(breaks);
}

} // namespace scrivla
