#pragma once
// The program becoming active as the running QGuiApplication reports it.

#include "Platform/Workspace/ApplicationActivation.h"

namespace scrivla::platform {

class GuiApplicationActivation final : public ApplicationActivation {
    Q_OBJECT

public:
    // Without a QGuiApplication nothing is ever announced.
    explicit GuiApplicationActivation(QObject* parent = nullptr);
};

} // namespace scrivla::platform
