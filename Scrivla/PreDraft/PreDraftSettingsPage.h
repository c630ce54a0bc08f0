#pragma once
// The settings window's Pre-Drafts page, made over the program's pre-draft
// store: "Account" and "Privacy & Permissions" are opened in the window,
// Mail through the window's own way of bringing it forward.

#include "Scrivla/Settings/SettingsPages.h"

namespace scrivla {

class InboxPreDraftSource;

SettingsPageFactory preDraftsPageFactory(InboxPreDraftSource& store);

} // namespace scrivla
