/*
 * Reduces Qt's application states to active or not, and announces only the changes between the
 * two.
 */
#include "GuiApplicationActivation.h"

#include <QGuiApplication>

namespace scrivla::platform {

GuiApplicationActivation::GuiApplicationActivation(QObject* parent) : ApplicationActivation(parent)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // The lambda owns the last known value, seeded with the state at construction. A program that
    // is already active announces nothing until it resigns, and inactive to hidden is no change.
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this, active = application->applicationState() == Qt::ApplicationActive](Qt::ApplicationState state) mutable {
                const bool nowActive = state == Qt::ApplicationActive;
                if (nowActive == active)
                    return;
                active = nowActive;
                if (nowActive)
                    announceActivation();
                else
                    announceResignation();
            });
}

} // namespace scrivla::platform
