#pragma once
// The host's Accessibility service: the trust check, application elements,
// attribute reads and writes, parameterized attributes, actions and observers.
//
// Every message goes to the element's application and waits for its answer at
// most the handle's messaging time-out (`AXUIElement::setMessagingTimeout`);
// a message that gets no answer in time fails with `cannotComplete`. While
// the process is not trusted every message fails with `apiDisabled`. Main
// thread only. On Linux the simulated Mail implements this interface.

#include "AXError.h"
#include "AXObserver.h"
#include "AXUIElement.h"
#include "AXValue.h"

#include <QStringList>

#include <memory>

namespace scrivla::platform {

enum class AXCopyOptions {
    // A failing attribute fills its slot with its error; the read as a whole
    // fails only when the element cannot answer at all.
    none,
    // The first failing attribute fails the whole read.
    stopOnError,
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual bool isProcessTrusted() const = 0;
    // Shows the system's request to grant the permission when it is missing;
    // answers the trust at the moment of the call.
    virtual bool isProcessTrustedWithPrompt() = 0;

    // The element of the application with that process id (whether or not it
    // runs); its messaging time-out starts at the system default.
    virtual AXUIElement applicationElement(qint32 processIdentifier) = 0;

    virtual AXResult<AXValue> attributeValue(const AXUIElement& element, const QString& attribute) = 0;
    // One message for several attributes; the answer holds one slot per name.
    virtual AXResult<AXValue::List> attributeValues(const AXUIElement& element, const QStringList& attributes,
                                                    AXCopyOptions options) = 0;
    virtual AXResult<AXValue> parameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                          const AXValue& parameter) = 0;
    virtual AXResult<bool> isAttributeSettable(const AXUIElement& element, const QString& attribute) = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, const QString& attribute, const AXValue& value) = 0;
    virtual AXError performAction(const AXUIElement& element, const QString& action) = 0;

    // An observer of one process; see AXObserver.h for its delivery contract.
    virtual AXResult<std::unique_ptr<AXObserver>> createObserver(qint32 processIdentifier,
                                                                 AXObserver::Callback callback) = 0;
};

} // namespace scrivla::platform
