#pragma once
// The program's one text recognizer: it passes every call on to the host's,
// and gives the host's engines back once no pass has run for a minute,
// whoever ran the last one (a capture, the library's importer, a composer's
// importer). Starting the engines again takes about a second of the next
// pass; keeping them holds tens of megabytes for the rest of the run.
//
// Passes run on any thread. The minute runs on the program's clock, on the
// main thread, from the end of the last pass; a pass under way holds it off.
// The engines end on a thread of their own, never on the main thread, whose
// interface so large a free would hold up.

#include "Platform/Vision/TextRecognizer.h"

#include <chrono>
#include <memory>

namespace scrivla {

class Clock;

class IdleReleasingTextRecognizer final : public platform::TextRecognizer {
public:
    static constexpr std::chrono::seconds idleRelease{60};

    // Made on the main thread, with its event loop; `clock` is the main
    // thread's.
    IdleReleasingTextRecognizer(std::shared_ptr<const platform::TextRecognizer> engines, Clock& clock);
    ~IdleReleasingTextRecognizer() override;
    IdleReleasingTextRecognizer(const IdleReleasingTextRecognizer&) = delete;
    IdleReleasingTextRecognizer& operator=(const IdleReleasingTextRecognizer&) = delete;

    QStringList supportedLanguages(platform::RecognitionLevel level) const override;
    QList<platform::TextObservation> recognize(const QImage& image, const platform::TextRecognitionOptions& options,
                                               const std::function<bool()>& cancelled) const override;
    // At once, on the caller's thread.
    void releaseEngines() const override;

private:
    struct Idle;
    std::shared_ptr<Idle> m_idle;
};

} // namespace scrivla
