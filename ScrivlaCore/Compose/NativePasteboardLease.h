#pragma once
// Borrowing the general pasteboard for one paste into Mail.
//
// A lease copies what the user has on the pasteboard, writes the reply as
// plain text, and later puts the user's content back, but only while the
// pasteboard still holds the lease's own write: anything copied after it wins.
// Every failure is `InsertionRefusal` `clipboardUnavailable`, and a refused
// lease has changed nothing. A lease is used on the main thread for one paste;
// it is shared by reference when its restore is deferred. Taking it awaits
// the pasteboard's content, which another program may take seconds to give,
// without holding the thread.

#include "Platform/Pasteboard/Pasteboard.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace scrivla {

class NativePasteboardLease {
public:
    // A pasteboard beyond these is refused, never copied in part.
    static constexpr qsizetype maximumItems = 32;
    static constexpr qsizetype maximumTypesPerItem = 32;
    // Summed over every saved (type, data) pair of every item.
    static constexpr qint64 maximumBytes = 32'000'000;

    // Copies the pasteboard's content; changes nothing. Throws
    // `InsertionRefusal` when the content is too large, cannot be read in
    // full, or changes while it is being copied.
    static QCoro::Task<std::shared_ptr<NativePasteboardLease>> take(std::shared_ptr<platform::Pasteboard> board);
    // A large copy is freed off the thread that drops the lease.
    ~NativePasteboardLease();
    NativePasteboardLease(const NativePasteboardLease&) = delete;
    NativePasteboardLease& operator=(const NativePasteboardLease&) = delete;

    // Replaces the content by `text`. Throws `InsertionRefusal` when the lease
    // has written already or the pasteboard changed since the lease was
    // taken (then the pasteboard is untouched), or when the text was not taken
    // (then the lease still owns the cleared pasteboard and a restore puts
    // the user's content back).
    void write(const QString& text);

    // Puts the saved content back when the last change to the pasteboard was
    // the lease's own write; otherwise does nothing. Acts at most once.
    void restoreIfUnchanged();

private:
    // Copies the content `board` has prepared, which must still carry
    // `originalChange`.
    NativePasteboardLease(std::shared_ptr<platform::Pasteboard> board, qint64 originalChange);

    std::shared_ptr<platform::Pasteboard> m_board;
    std::vector<platform::PasteboardItem> m_saved;
    qint64 m_savedBytes = 0;
    qint64 m_originalChange = 0;
    // The change count after the lease's own write; absent before it and
    // after a restore.
    std::optional<qint64> m_ownedChange;
};

} // namespace scrivla
