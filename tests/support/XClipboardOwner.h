#pragma once
// Another program on a private X server that owns the CLIPBOARD selection,
// shaped as a real owner: it answers the list of targets as Qt or GTK
// programs do (protocol targets among them), each target's data (large data
// in pieces, INCR), or stalls or answers late as a broken or busy program
// does. It answers on a thread of its own.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace scrivla::test {

class XClipboardOwner {
public:
    struct Target {
        QByteArray name;
        QByteArray data;
    };
    enum class Answers {
        everything,
        // The list of targets, then nothing: every data request waits for ever.
        targetsOnly,
        // Nothing at all.
        nothing,
    };
    struct Shape {
        // The TARGETS answer, in order. TARGETS and TIMESTAMP are answered as
        // owners do, MULTIPLE and SAVE_TARGETS are refused without their
        // parameters; every other target is answered with its data.
        std::vector<Target> targets;
        Answers answers = Answers::everything;
        // Each answer is sent this long after its request.
        std::chrono::milliseconds delay{0};
        // The first request of all waits this much longer.
        std::chrono::milliseconds firstDelay{0};
    };
    // What a Qt program offers for copied text.
    static Shape qtText(const QString& text);
    // What a GTK program offers for copied text with an image.
    static Shape gtkTextAndImage(const QString& text, const QByteArray& png);
    // Data larger than this is sent in pieces of this size.
    static constexpr qsizetype pieceSize = 64 * 1024;

    // Takes the selection on `display` (empty: DISPLAY).
    XClipboardOwner(const QString& display, Shape shape);
    ~XClipboardOwner();
    XClipboardOwner(const XClipboardOwner&) = delete;
    XClipboardOwner& operator=(const XClipboardOwner&) = delete;

    // Whether the selection was ours on the server when it was taken.
    bool owns() const;
    // From now on answers as `shape` says, still owning the selection.
    void reshape(Shape shape);
    // The answers sent so far, refusals included.
    int answered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::test
