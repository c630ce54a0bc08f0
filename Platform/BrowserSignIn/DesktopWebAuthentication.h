#pragma once
// Web authentication on the Linux desktop: the sign-in page opens in the
// user's own browser (with its stored website data), and the desktop starts a
// second copy of the program for the callback URL, which forwards it over the
// single-instance channel to the session waiting here. A message arriving
// while no session waits, or under another scheme, is ignored. There is no
// sign-in window of our own, so nothing reports the user giving up: the
// program's own cancel ends the wait.

#include "Platform/BrowserSignIn/SingleInstanceChannel.h"
#include "Platform/BrowserSignIn/WebAuthentication.h"
#include "Platform/Workspace/Workspace.h"

namespace scrivla::platform {

class DesktopWebAuthentication final : public WebAuthentication {
public:
    // The workspace opens the page; callbacks arrive through `channel`, which
    // must be listening for a session to start.
    DesktopWebAuthentication(std::shared_ptr<Workspace> workspace, std::shared_ptr<SingleInstanceChannel> channel);

    std::unique_ptr<WebAuthenticationSession> makeSession(QUrl url, QString callbackScheme,
                                                          WebAuthenticationSession::Completion completion) override;

private:
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<SingleInstanceChannel> m_channel;
};

} // namespace scrivla::platform
