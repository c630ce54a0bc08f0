#pragma once
// The element records of the simulated Mail, shared by its two source files.

#include "SimulatedMail.h"

#include "Platform/Accessibility/AXNames.h"

namespace scrivla::platform {

struct SimulatedMail::MenuItem {
    QString commandCharacter;
    int modifiers = 0;
    std::function<bool()> enabledWhen; // empty: enabled
    std::optional<bool> forced;
    std::function<void()> action;
};

struct SimulatedMail::Viewer {
    MailboxID mailbox = 0;
    std::vector<MessageID> listed;
    std::vector<MessageID> selection;
    ElementID table = 0;
    std::vector<ElementID> rows;
    ElementID fromLine = 0;
    ElementID subjectLine = 0;
    ElementID dateLine = 0;
    ElementID body = 0;
};

struct SimulatedMail::Node {
    ElementID id = 0;
    Kind kind = Kind::plain;
    ElementID parent = 0;
    std::vector<ElementID> children;
    QString role;
    QString subrole;
    std::map<QString, AXValue> attributes;
    std::set<QString> actions;

    // Text elements.
    AXAttributedText text;
    AXRange selection;
    bool editable = false;
    std::vector<ElementID> lineElements; // the lines of a web area, by index

    // Lines of a web area.
    ElementID lineOf = 0;
    std::size_t lineIndex = 0;

    // Windows.
    WindowKind windowKind = WindowKind::other;
    AXRect frame;
    bool minimized = false;
    bool offScreen = false;
    ElementID lastFocused = 0;
    std::optional<Viewer> viewer;
    std::optional<ComposeWindow> compose;

    // Menu items.
    std::optional<MenuItem> menuItem;

    bool presentsLines() const { return kind == Kind::text && role == AXRole::webArea; }
};

} // namespace scrivla::platform
