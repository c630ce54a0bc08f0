#pragma once
// Fills the reply view's three regions with their sections, in order: the
// top bar, the status sections and the controls column (the reply options,
// then the account notice). The frame itself stays empty, so it can be
// tested with stand-in regions.

namespace scrivla {

class AccountStore;
class MailReplyView;

// `account` is for the AI mode control, which switches the mode.
void placeReplySections(MailReplyView& view, AccountStore& account);

} // namespace scrivla
