#pragma once
// The bundle of host services the program runs on. The program fills it with
// the Linux implementations (`makeLinuxPlatformServices`); tests build their
// own with fakes. Each host service is an interface in its own area folder of
// Platform/ and a shared pointer here; the coordinator and stores receive the
// services they use from this bundle, never by reaching for a global.

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Keychain/Keychain.h"

#include <memory>

namespace scrivla::platform {

class Accessibility;
class ApplicationActivation;
class BarcodeDetector;
class DisplayPreferences;
class DocumentTextReader;
class HotKeys;
class ImageSource;
class KeyboardLayoutSource;
class LanguageRecognizer;
class MailMenuKeys;
class NameTaggerFactory;
class NetworkPath;
class Notifications;
class OwnerAuthentication;
class PdfReader;
class PreferenceDomains;
class ScreenCapture;
class SecretStoreWatch;
class SentenceTokenizer;
class WordTokenizer;
class SystemResources;
class SymbolicHotKeys;
class TextRecognizer;
class Keyboard;
class Scripting;
class WebAuthentication;
class Workspace;

struct PlatformServices {
    // The general pasteboard.
    std::shared_ptr<Pasteboard> pasteboard;
    // The Keychain (Secret Service on Linux).
    std::shared_ptr<Keychain> keychain;
    // A secret store starting to run; none: never announced.
    std::shared_ptr<SecretStoreWatch> secretStoreWatch;
    // Accessibility of other applications (the simulated Mail on Linux).
    std::shared_ptr<Accessibility> accessibility;
    // Running applications, activation and system notifications.
    std::shared_ptr<Workspace> workspace;
    // This program becoming the active application.
    std::shared_ptr<ApplicationActivation> activation;
    // Scripts run against Mail (the simulated Mail on Linux).
    std::shared_ptr<Scripting> scripting;
    // Key events posted to another process (the simulated Mail on Linux).
    std::shared_ptr<Keyboard> keyboard;
    // Browser sign-in with the program's callback scheme.
    std::shared_ptr<WebAuthentication> webAuthentication;
    // System-wide hot keys (X11 key grabs on Linux).
    std::shared_ptr<HotKeys> hotKeys;
    // The current keyboard layout (xkbcommon).
    std::shared_ptr<KeyboardLayoutSource> keyboardLayouts;
    // Other programs' preferences (Mail's is the simulated Mail's).
    std::shared_ptr<PreferenceDomains> preferenceDomains;
    // The key equivalents of Mail's menus (the simulated Mail's).
    std::shared_ptr<MailMenuKeys> mailMenuKeys;
    // The desktop's own shortcuts (GNOME, KDE).
    std::shared_ptr<SymbolicHotKeys> systemHotKeys;
    // Reduce Transparency, Increase Contrast and Reduce Motion.
    std::shared_ptr<DisplayPreferences> displayPreferences;
    // The language of a text (CLD2 on Linux).
    std::shared_ptr<LanguageRecognizer> languageRecognizer;
    // The sentences of a text (ICU on Linux).
    std::shared_ptr<SentenceTokenizer> sentenceTokenizer;
    // The words of a text (ICU on Linux).
    std::shared_ptr<WordTokenizer> wordTokenizer;
    // The person, organisation and place names of a text (hunspell
    // dictionaries on Linux).
    std::shared_ptr<NameTaggerFactory> nameTaggers;
    // Memory pressure, power saving and heat (Linux readings).
    std::shared_ptr<SystemResources> systemResources;
    // Screenshots of a whole screen without the program's own windows.
    std::shared_ptr<ScreenCapture> screenCapture;
    // Proof that the person at the session is its owner (polkit on Linux).
    std::shared_ptr<OwnerAuthentication> ownerAuthentication;
    // The readers of imported documents: rich text, PDF, images and text
    // recognition (ICU and QuaZip, Poppler, QImageReader and libheif,
    // Tesseract on Linux).
    std::shared_ptr<DocumentTextReader> documentText;
    std::shared_ptr<PdfReader> pdf;
    std::shared_ptr<ImageSource> images;
    std::shared_ptr<TextRecognizer> textRecognizer;
    // The barcodes of a screen capture (ZXing on Linux).
    std::shared_ptr<BarcodeDetector> barcodeDetector;
    // Whether a network path is usable (QNetworkInformation on Linux).
    std::shared_ptr<NetworkPath> networkPath;
    // The desktop's notifications (org.freedesktop.Notifications on Linux).
    std::shared_ptr<Notifications> notifications;
};

} // namespace scrivla::platform
