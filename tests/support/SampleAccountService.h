#pragma once
// The stand-in service answering as the hosted service does for one
// signed-in sample account: health, the account, its model usage, token
// renewal, drafts streamed with a preview and two suggestions, translation,
// research and the pre-draft queue. It runs on this thread's event loop.
//
//   SampleAccountService service;
//   ManagedServiceClient client(SampleAccountService::baseURL, service.transport(clock), gate, clock);
//   keychain.put(…, service.session(clock) …);   // the saved login
//
// The client is given the service's address on the default port, as a
// deployment names it; the transport sends those requests to the stand-in's
// own port and trusts its test certificate only.

#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Service/HTTPTransport.h"
#include "ScrivlaCore/Service/ServiceSession.h"
#include "ScrivlaCore/Support/Clock.h"

#include "tests/support/StandInService.h"

#include <QList>
#include <QString>

#include <memory>

namespace scrivla::test {

class SampleAccountService {
public:
    static inline const QString baseURL = QStringLiteral("https://127.0.0.1");
    static inline const QString email = QStringLiteral("ada@example.com");

    SampleAccountService();

    // A streaming transport over `clock` (which must outlive it) that reaches
    // this service at `baseURL`.
    std::shared_ptr<StreamingHTTPTransport> transport(Clock& clock) const;
    // A login valid for a day at `clock`'s time, with a refresh token.
    static ServiceSession session(const Clock& clock);
    // The two suggestions every draft request gets ("Natural", then "Alternative").
    static QList<DraftSuggestion> suggestions();

    StandInService& service() { return m_service; }

private:
    StandInService m_service;
};

} // namespace scrivla::test
