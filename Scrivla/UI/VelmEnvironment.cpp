/*
 * Keeps settings on widgets in a child object and finds them by walking from a widget up through
 * its parents. The setters share one node per widget, made on first use, and each fills its own
 * field in it. The readers take the first filled field on the way up and fall back to a default.
 * Nothing is cached, so a reparented widget gets its new ancestors' values at the next read.
 */
#include "VelmEnvironment.h"

#include <QPointer>

#include <optional>

namespace scrivla {

namespace {

// The values one widget sets, held by a child object so they go with it.
class EnvironmentNode final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<bool> chrome;
    std::optional<ControlSize> controlSize;
    QPointer<platform::DisplayPreferences> display;
    QMetaObject::Connection displayConnection;
};

EnvironmentNode* ownNode(const QWidget* widget)
{
    // Direct children only: a recursive search could return the node of some descendant and apply
    // its value too high in the tree.
    return widget->findChild<EnvironmentNode*>(QString(), Qt::FindDirectChildrenOnly);
}

EnvironmentNode* ensureNode(QWidget* widget)
{
    if (EnvironmentNode* node = ownNode(widget))
        return node;
    return new EnvironmentNode(widget);
}

template <typename Read>
auto nearest(const QWidget* widget, Read read) -> decltype(read(std::declval<EnvironmentNode&>()))
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (EnvironmentNode* node = ownNode(w)) {
            // A node that lacks this value does not end the walk. An optional holding false does
            // count as set, so a subtree can turn chrome off below an ancestor that turned it on.
            if (auto value = read(*node))
                return value;
        }
    }
    return {};
}

} // namespace

bool isCompact(ControlSize size)
{
    return size == ControlSize::small || size == ControlSize::mini;
}

void VelmChromeKey::set(QWidget* widget, bool chrome)
{
    ensureNode(widget)->chrome = chrome;
    widget->update();
}

bool VelmChromeKey::value(const QWidget* widget)
{
    return nearest(widget, [](EnvironmentNode& node) { return node.chrome; }).value_or(false);
}

void VelmControlSize::set(QWidget* widget, ControlSize size)
{
    ensureNode(widget)->controlSize = size;
    widget->updateGeometry();
}

ControlSize VelmControlSize::value(const QWidget* widget)
{
    return nearest(widget, [](EnvironmentNode& node) { return node.controlSize; }).value_or(ControlSize::regular);
}

void VelmDisplay::set(QWidget* widget, platform::DisplayPreferences* preferences)
{
    EnvironmentNode* node = ensureNode(widget);
    // Without this, a replaced source would go on repainting the subtree.
    QObject::disconnect(node->displayConnection);
    node->display = preferences;
    if (preferences) {
        node->displayConnection = QObject::connect(preferences, &platform::DisplayPreferences::changed, widget, [widget] {
            widget->update();
            for (QWidget* child : widget->findChildren<QWidget*>())
                child->update();
        });
    }
    widget->update();
}

platform::DisplayPreferences* VelmDisplay::preferences(const QWidget* widget)
{
    // A null or destroyed source reads as unset here, so the search goes on to the ancestors.
    return nearest(widget, [](EnvironmentNode& node) { return node.display.data(); });
}

platform::DisplaySettings VelmDisplay::settings(const QWidget* widget)
{
    if (platform::DisplayPreferences* source = preferences(widget))
        return source->settings();
    return {};
}

} // namespace scrivla

#include "VelmEnvironment.moc"
