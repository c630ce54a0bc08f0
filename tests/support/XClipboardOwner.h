#pragma once
// Another program on a private X server that owns the CLIPBOARD selection,
// shaped as a real owner: it answers the list of targets as Qt or GTK
// programs do (protocol targets among them), each target's data (large data
// in pieces, INCR, an image in every format it offers), refuses targets it
// lists, stalls or answers late as a broken or busy program does, or copies
// again while its clipboard is read. It answers on a thread of its own.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla::test {

class XClipboardOwner {
public:
    struct Target {
        QByteArray name;
        // Null: the owner refuses the target (when nothing is encoded).
        QByteArray data;
        // Makes the data when it is asked for; absent: the owner refuses.
        std::function<std::optional<QByteArray>()> encode = {};
        // Offered by this number rather than by `name`: an atom the server
        // may not have made yet.
        std::uint32_t atom = 0;
    };
    // When an image owner encodes each format.
    enum class Encoding {
        // Before it takes the selection, so it answers as fast as the
        // machine lets it: for tests, which must not depend on its speed.
        ahead,
        // When the format is asked for, on the answering thread, as a real
        // program does: for measuring.
        whenAsked,
    };
    // What the owner does while its clipboard is read, as a program the
    // person copies in again.
    enum class CopyAgain {
        never,
        // Takes the selection anew from the same window.
        fromTheSameWindow,
        // Takes it from another window of its own, then back from the first.
        fromAnotherWindowAndBack,
    };
    enum class Answers {
        everything,
        // The list of targets, then nothing: every data request waits for ever.
        targetsOnly,
        // Nothing at all.
        nothing,
        // Everything, but of data sent in pieces only the first piece.
        firstPieceOnly,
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
        // Each piece of data sent in pieces goes this long after the
        // requestor asked for it.
        std::chrono::milliseconds pieceDelay{0};
        // Done right after the answer numbered `copyAgainAfter` (the list of
        // targets counts) is sent.
        CopyAgain copyAgain = CopyAgain::never;
        int copyAgainAfter = 2;
    };
    // What a Qt program offers for copied text.
    static Shape qtText(const QString& text);
    // What a GTK program offers for copied text with an image.
    static Shape gtkTextAndImage(const QString& text, const QByteArray& png);
    // What a Qt program offers for a copied image: the image in every format
    // Qt writes.
    static Shape qtImage(const QImage& image, Encoding encoding);
    // What a GTK 3 program offers for a copied image: PNG, BMP, the icon
    // formats and JPEG; the icon formats are refused for an image larger
    // than 256 px, as GTK does.
    static Shape gtkImage(const QImage& image, Encoding encoding);
    // A picture shaped as a screenshot of a desktop: windows with text over
    // a gradient.
    static QImage screenshot(int width, int height);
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
    // Runs `hook` on the answering thread as each request arrives, before
    // the request is queued: nothing is answered while it runs.
    void whenAsked(std::function<void()> hook);
    // The answers sent so far, refusals included.
    int answered() const;
    // The data sent for each target so far (refused targets are absent).
    std::map<QByteArray, QByteArray> sent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::test
