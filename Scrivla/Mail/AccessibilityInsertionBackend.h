#pragma once
// The Mail side of the second insertion road (`MessageInsertionService`): it
// writes the reply through the body's selected text at a caret collapsed at
// the start of the body, and proves the result against the body as it was
// just before the write. Main thread only.

#include "ComposeSessionDetector.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Compose/MessageInsertionService.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

class AccessibilityInsertionBackend final : public MailInsertionBackend {
public:
    // Writes into the draft `detector` tracks; all three must outlive it.
    AccessibilityInsertionBackend(ComposeSessionDetector& detector, platform::Accessibility& accessibility,
                                  platform::Workspace& workspace);

    ComposeSnapshot snapshot() override;
    void insert(const QString& text, const ComposeSnapshot& expected) override;
    bool verify(const QString& text, const ComposeSnapshot& expected) override;
    void focusBody(const ComposeSnapshot& expected) override;

private:
    // Re-reads the focused draft; `noCompose` unless Mail is in front with one.
    ComposeTarget readTarget();

    ComposeSessionDetector& m_detector;
    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    // The body just before the last write, until the next `verify`.
    std::optional<QString> m_previousText;
    std::optional<platform::AXAttributedText> m_previousRichText;
    std::optional<QStringList> m_previousEnvelope;
};

} // namespace scrivla
