#pragma once
// The shared translucent dark "glass" look: window backdrops, cards, control
// backgrounds and the keyboard focus ring. Each look decision is a small pure
// function; the widgets below only paint what those decide, reading the
// display settings and the chrome flag from their widget tree.

#include "Platform/DisplayPreferences/DisplayPreferences.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QPainter;

namespace scrivla {

class VelmOverlay;

enum class VelmGlassKind { workspace, floating, popover, sheet };

// The native visual-effect material of each kind (its raw value).
int nativeMaterial(VelmGlassKind kind);
// How a material is drawn here: Linux has no blur behind windows, so each
// material is a translucent dark tint of its own density.
QColor materialTint(int material);

// A fill and a 1-point inner border (a transparent colour draws nothing).
struct GlassSurface {
    QColor fill;
    QColor border;

    bool operator==(const GlassSurface&) const = default;
};

// The opaque colour a glass backdrop shows alone, when it shows only one.
std::optional<QColor> glassBackdropOpaqueFill(bool reduceTransparency);

GlassSurface glassCardSurface(bool emphasized, const platform::DisplaySettings& display);

// How a control background is rendered. The system glass needs a platform
// glass effect that Linux lacks, so `platformHasSystemGlass` is false and
// that mode is never taken here.
enum class GlassControlMode { chrome, systemGlass, flat };
inline constexpr bool platformHasSystemGlass = false;

GlassControlMode glassControlMode(bool chrome, bool systemGlassAvailable, bool reduceTransparency);
// In the system glass mode the fill is the glass tint and `pressed` is
// ignored (the platform animates presses itself).
GlassSurface glassControlSurface(GlassControlMode mode, bool primary, bool pressed, bool reduceTransparency);

// The keyboard focus ring: shown only for keyboard focus in an active window.
qreal focusRingOpacity(bool focused, bool keyboardFocused, bool windowActive);

// Fills the rounded rectangle and strokes its border inside the edge.
void paintGlassSurface(QPainter& painter, const QRectF& rect, qreal radius, const GlassSurface& surface);
// A border of `width` drawn inside the edge of the rounded rectangle.
void strokeInnerBorder(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1.0);

// Makes a window translucent-backed and dark. The title bar belongs to the
// window manager and stays as the desktop draws it; so does the shadow.
void styleGlassWindow(QWidget* window);

// The native material: it never takes mouse events (they go to what lies
// under it) and restyles every window it is placed into.
class VelmBackdropView final : public QWidget {
    Q_OBJECT

public:
    explicit VelmBackdropView(QWidget* parent = nullptr);

    int material() const { return m_material; }
    void setMaterial(int material);
    // How often the material was written, so reuse can be seen.
    int materialWrites() const { return m_materialWrites; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The view moves into another window also when one of its ancestors
    // moves: watch them all.
    void movedToWindow();

    int m_material = 0;
    int m_materialWrites = 0;
    QList<QPointer<QWidget>> m_ancestors;
};

// Hosts one backdrop view; a kind change writes its material only when it
// differs.
class VelmNativeBackdrop final : public QWidget {
    Q_OBJECT

public:
    explicit VelmNativeBackdrop(VelmGlassKind kind, QWidget* parent = nullptr);

    VelmGlassKind kind() const { return m_kind; }
    void setKind(VelmGlassKind kind);
    VelmBackdropView* backdropView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VelmGlassKind m_kind;
    VelmBackdropView* m_view;
};

// A whole-window background: the material, the backing colour and a faint
// teal-to-lavender wash; only the opaque window colour under Reduce
// Transparency. Takes no mouse events and is not seen by accessibility.
class VelmGlassBackdrop final : public QWidget {
    Q_OBJECT

public:
    VelmGlassBackdrop(VelmGlassKind kind, QColor backing, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor m_backing;
    VelmNativeBackdrop* m_native;
    VelmOverlay* m_layers;
};

// A card: the fill in the rounded rectangle, the border over its content.
// Children are laid out on it by the caller.
class VelmGlassCard : public QWidget {
    Q_OBJECT

public:
    explicit VelmGlassCard(qreal radius = 12, bool emphasized = false, QWidget* parent = nullptr);

    GlassSurface surface() const;
    bool emphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    bool m_emphasized;
};

// The control background, drawn by controls in their own painting.
struct VelmGlassControl {
    // The surface for `widget`, from its chrome flag and display settings.
    static GlassSurface surface(const QWidget* widget, bool primary, bool pressed);
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget, bool primary,
                      bool pressed);
};

// The keyboard focus ring of a custom control: a 1.5-point coral ring, only
// when focus arrived by Tab or Backtab (a click shows none), hidden while the
// window is inactive. Lives as a child of its target.
class VelmButtonFocus final : public QObject {
    Q_OBJECT

public:
    VelmButtonFocus(QWidget* target, qreal radius);

    bool keyboardFocused() const { return m_keyboardFocused; }
    qreal ringOpacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    qreal m_radius;
    bool m_focused = false;
    bool m_keyboardFocused = false;
    VelmOverlay* m_ring;
};

} // namespace scrivla
