#pragma once
// Saves a view as a person would see it, for looking at by eye: when
// SCRIVLA_SHOTS names a folder, `saveViewShot` grabs the widget into
// "<folder>/<name>"; otherwise it does nothing.

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QString>
#include <QWidget>

namespace scrivla::test {

// Lays a lone view (a card, a step's content) out at its own height for its
// width while it lives, not stretched to the height a test gave it, and gives
// that size back after.
class AtOwnHeight {
public:
    explicit AtOwnHeight(QWidget& view) : m_view(view), m_given(view.size()), m_minimum(view.minimumSize())
    {
        QLayout* layout = view.layout();
        if (!layout)
            return;
        layout->activate();
        const int own = view.hasHeightForWidth() ? view.heightForWidth(m_given.width()) : view.sizeHint().height();
        if (own <= 0 || own == m_given.height())
            return;
        // A window's layout holds it at least as tall as its texts are at
        // their narrowest; at its width they take less.
        m_constraint = layout->sizeConstraint();
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        view.setMinimumSize(m_minimum.width(), 0);
        view.resize(m_given.width(), own);
        m_changed = true;
        QCoreApplication::processEvents();
    }
    ~AtOwnHeight()
    {
        if (!m_changed)
            return;
        m_view.layout()->setSizeConstraint(m_constraint);
        m_view.setMinimumSize(m_minimum);
        m_view.resize(m_given);
        QCoreApplication::processEvents();
    }
    AtOwnHeight(const AtOwnHeight&) = delete;
    AtOwnHeight& operator=(const AtOwnHeight&) = delete;

private:
    QWidget& m_view;
    QSize m_given;
    QSize m_minimum;
    QLayout::SizeConstraint m_constraint = QLayout::SetDefaultConstraint;
    bool m_changed = false;
};

inline void saveViewShot(QWidget& view, const QString& name)
{
    const QString folder = qEnvironmentVariable("SCRIVLA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    view.grab().save(QDir(folder).filePath(name));
}

} // namespace scrivla::test
