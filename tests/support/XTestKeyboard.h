#pragma once
// Key presses sent to the test X server through XTest, as a person would
// type them, and the display the X11 suites run on.

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <memory>

namespace scrivla::test {

// The private X server's display, from SCRIVLA_TEST_X_DISPLAY (the test
// script sets it; DISPLAY stays unset for the keyring's sake). Empty when
// absent: the X11 suites then skip.
QString testXDisplay();

class XTestKeyboard {
public:
    explicit XTestKeyboard(const QString& display);
    ~XTestKeyboard();

    bool connected() const;
    // X key codes; each call returns once the server has processed it.
    void press(quint32 xKeyCode);
    void release(quint32 xKeyCode);
    // Presses the keys in order, then releases them in reverse order.
    void chord(std::initializer_list<quint32> xKeyCodes);
    // Whether Num Lock is lit.
    bool numLockOn();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::test
