#pragma once
// The exact text behind a plain-text editor. Loading turns CR LF and lone CR
// into line breaks, and the editor's own reading (`toPlainText`) gives every
// no-break space back as a space and every line or paragraph separator as a
// line feed, so a text read back differs from the text loaded. This object
// gives back the loaded text unchanged until the person edits it; after an
// edit only what they touched changes: untouched characters and line breaks
// stay exactly as loaded, new line breaks are line feeds, and undoing back to
// the loaded content gives the loaded text again.

#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace scrivla {

class ExactPlainText final : public QObject {
    Q_OBJECT

public:
    // Follows `editor` (which owns this object) from its current content on.
    explicit ExactPlainText(QPlainTextEdit* editor);

    // Loads `text` into the editor; not an edit. A text equal to the current
    // one leaves the editor (cursor, undo) alone.
    void setText(const QString& text);
    const QString& text() const { return m_current.text; }

Q_SIGNALS:
    // The person changed the editor's content; `text` is the new exact text.
    void edited(const QString& text);

private:
    struct Content {
        // The document's raw text: each line break is U+2029 or U+2028.
        QString raw;
        // What each break of `raw` stands for in the exact text, in order.
        QStringList breaks;
        QString text;
    };

    static Content layout(const QString& text);
    static Content fromRaw(const QString& raw);
    static QString assemble(const QString& raw, const QStringList& breaks);
    void follow(int from);

    QPlainTextEdit* m_editor;
    Content m_loaded;
    Content m_current;
    bool m_loading = false;
    bool m_pending = false;
};

} // namespace scrivla
