/*
 * Groups text constants by the place a name takes in an Accessibility message: an answer to a role
 * read, an attribute to ask for, a notification to register, an action to perform. They are all
 * plain QStrings, so the compiler cannot notice a role passed where an attribute belongs; the
 * namespace written at the point of use is what shows it. `inline` gives every translation unit
 * the same object, and QStringLiteral lays out the characters at compile time. The quoted
 * spellings are what crosses to the other application, so renaming a constant is harmless while
 * editing its text changes the request.
 */
#pragma once
// Every Accessibility name the program reads Mail by, and that the simulated
// Mail answers to: roles, attributes, notifications, actions and Mail's own
// identifiers. Both sides spell them through here, so a typo does not compile
// instead of reading as "unsupported".

#include <QString>

namespace scrivla::platform {

// Roles ("AXRole").
namespace AXRole {
inline const QString application = QStringLiteral("AXApplication");
inline const QString button = QStringLiteral("AXButton");
inline const QString group = QStringLiteral("AXGroup");
inline const QString image = QStringLiteral("AXImage");
inline const QString link = QStringLiteral("AXLink");
// A walk from the application to a command passes menuBar, menuBarItem, menu and menuItem in that
// order; the menu is an element of its own between the bar item and its items.
inline const QString menu = QStringLiteral("AXMenu");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString menuBarItem = QStringLiteral("AXMenuBarItem");
inline const QString menuButton = QStringLiteral("AXMenuButton");
inline const QString menuItem = QStringLiteral("AXMenuItem");
inline const QString popUpButton = QStringLiteral("AXPopUpButton");
inline const QString row = QStringLiteral("AXRow");
inline const QString scrollArea = QStringLiteral("AXScrollArea");
inline const QString sheet = QStringLiteral("AXSheet");
inline const QString splitGroup = QStringLiteral("AXSplitGroup");
inline const QString staticText = QStringLiteral("AXStaticText");
inline const QString table = QStringLiteral("AXTable");
inline const QString textArea = QStringLiteral("AXTextArea");
inline const QString textField = QStringLiteral("AXTextField");
inline const QString toolbar = QStringLiteral("AXToolbar");
inline const QString webArea = QStringLiteral("AXWebArea");
inline const QString window = QStringLiteral("AXWindow");
} // namespace AXRole

// Subroles ("AXSubrole").
namespace AXSubrole {
// An answer to AXAttribute::subrole. It narrows AXRole::window, telling an ordinary window from
// dialogs and panels that share that role.
inline const QString standardWindow = QStringLiteral("AXStandardWindow");
} // namespace AXSubrole

// Attributes.
namespace AXAttribute {
inline const QString children = QStringLiteral("AXChildren");
inline const QString description = QStringLiteral("AXDescription");
inline const QString enabled = QStringLiteral("AXEnabled");
// A Boolean on the element itself, whereas the next two are asked of the application and answer an
// element. `main` and `mainWindow` divide the same way.
inline const QString focused = QStringLiteral("AXFocused");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
// A key inside attributed text, so it belongs with the attributes of AXAttributedText runs.
inline const QString font = QStringLiteral("AXFont");
inline const QString frontmost = QStringLiteral("AXFrontmost");
inline const QString help = QStringLiteral("AXHelp");
inline const QString identifier = QStringLiteral("AXIdentifier");
inline const QString main = QStringLiteral("AXMain");
inline const QString mainWindow = QStringLiteral("AXMainWindow");
inline const QString menuItemCmdChar = QStringLiteral("AXMenuItemCmdChar");
// An integer made of AXMenuItemModifier bits, in which Command is marked by its absence: 0 is
// Command alone, 1 is Shift+Command, 8 is no modifier at all and 9 is Shift alone.
inline const QString menuItemCmdModifiers = QStringLiteral("AXMenuItemCmdModifiers");
// The matching notifications are spelled "Miniaturized" and "Deminiaturized", so one text cannot
// be derived from the other.
inline const QString minimized = QStringLiteral("AXMinimized");
inline const QString numberOfCharacters = QStringLiteral("AXNumberOfCharacters");
inline const QString parent = QStringLiteral("AXParent");
inline const QString position = QStringLiteral("AXPosition");
// Same text as the namespace AXRole, but this is the attribute to ask for; the constants in that
// namespace are its answers.
inline const QString role = QStringLiteral("AXRole");
inline const QString selected = QStringLiteral("AXSelected");
inline const QString selectedText = QStringLiteral("AXSelectedText");
// Answers an opaque AXTextMarkerRange, which has to go through the parameterized attributes below
// before it yields text or numbers.
inline const QString selectedTextMarkerRange = QStringLiteral("AXSelectedTextMarkerRange");
// Answers an AXRange of numbers. With nothing selected its length is 0 and its location is the
// insertion point.
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
inline const QString size = QStringLiteral("AXSize");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString title = QStringLiteral("AXTitle");
// The type of the answer depends on the element, text for a text field for instance, so pick the
// AXValue accessor to suit the role.
inline const QString value = QStringLiteral("AXValue");
inline const QString visibleCharacterRange = QStringLiteral("AXVisibleCharacterRange");
inline const QString windows = QStringLiteral("AXWindows");
} // namespace AXAttribute

// Parameterized attributes.
namespace AXParameterizedAttribute {
// Names in this group go to parameterizedAttributeValue() together with a parameter;
// attributeValue() has no place for one.
inline const QString attributedStringForRange = QStringLiteral("AXAttributedStringForRange");
// Together with the start marker and indexForTextMarker this turns a marker range into numbers:
// indexes 12 and 17 describe the AXRange {12, 5}.
inline const QString endTextMarkerForTextMarkerRange = QStringLiteral("AXEndTextMarkerForTextMarkerRange");
inline const QString indexForTextMarker = QStringLiteral("AXIndexForTextMarker");
inline const QString lengthForTextMarkerRange = QStringLiteral("AXLengthForTextMarkerRange");
inline const QString startTextMarkerForTextMarkerRange = QStringLiteral("AXStartTextMarkerForTextMarkerRange");
inline const QString stringForRange = QStringLiteral("AXStringForRange");
inline const QString stringForTextMarkerRange = QStringLiteral("AXStringForTextMarkerRange");
inline const QString textMarkerForIndex = QStringLiteral("AXTextMarkerForIndex");
} // namespace AXParameterizedAttribute

// Notifications.
namespace AXNotification {
inline const QString applicationActivated = QStringLiteral("AXApplicationActivated");
inline const QString applicationDeactivated = QStringLiteral("AXApplicationDeactivated");
inline const QString focusedUIElementChanged = QStringLiteral("AXFocusedUIElementChanged");
inline const QString focusedWindowChanged = QStringLiteral("AXFocusedWindowChanged");
inline const QString mainWindowChanged = QStringLiteral("AXMainWindowChanged");
inline const QString selectedTextChanged = QStringLiteral("AXSelectedTextChanged");
// A handle kept from earlier still compares equal to the one reported, since equality uses the
// process id and token and sends no message to the element.
inline const QString uiElementDestroyed = QStringLiteral("AXUIElementDestroyed");
inline const QString valueChanged = QStringLiteral("AXValueChanged");
inline const QString windowCreated = QStringLiteral("AXWindowCreated");
inline const QString windowDeminiaturized = QStringLiteral("AXWindowDeminiaturized");
inline const QString windowMiniaturized = QStringLiteral("AXWindowMiniaturized");
} // namespace AXNotification

// Actions.
namespace AXAction {
inline const QString press = QStringLiteral("AXPress");
inline const QString raise = QStringLiteral("AXRaise");
} // namespace AXAction

// Apple Mail's own names: its bundle and the identifiers of its compose
// window's fields.
namespace MailAX {
// Names the application, unlike the constants after it, which are compared with an element's
// AXAttribute::identifier.
inline const QString bundleIdentifier = QStringLiteral("com.apple.mail");
inline const QString toField = QStringLiteral("Mail.toField");
inline const QString ccField = QStringLiteral("Mail.ccField");
inline const QString bccField = QStringLiteral("Mail.bccField");
inline const QString replyToField = QStringLiteral("Mail.replyToField");
inline const QString subjectField = QStringLiteral("Mail.subjectField");
// The two pop-ups lack the "Mail." prefix, so that prefix cannot serve as a test for compose
// window controls.
inline const QString fromPopup = QStringLiteral("popup_from");
inline const QString signaturePopup = QStringLiteral("popup_signature");
} // namespace MailAX

} // namespace scrivla::platform
