#include "GuiApplicationActivation.h"

#include <QGuiApplication>

namespace scrivla::platform {

GuiApplicationActivation::GuiApplicationActivation(QObject* parent) : ApplicationActivation(parent)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            announceActivation();
    });
}

} // namespace scrivla::platform
