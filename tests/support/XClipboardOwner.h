#pragma once
// Another program on the tests' private X server that owns the CLIPBOARD
// selection: either it never answers a request, or it answers the list of
// targets with plain text among them.

#include <QString>

#include <memory>

namespace scrivla::test {

class XClipboardOwner {
public:
    enum class Mode { silent, answering };

    XClipboardOwner(const QString& display, Mode mode);
    ~XClipboardOwner();
    XClipboardOwner(const XClipboardOwner&) = delete;
    XClipboardOwner& operator=(const XClipboardOwner&) = delete;

    // Whether the selection is ours on the server.
    bool owns() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scrivla::test
