#pragma once
// The salutation of an on-device reply, in English or German, from the
// correspondent's name parts and titles as the sender header and the message
// give them. German means the language code "de" exactly. No state; any
// thread.

#include <QString>

#include <optional>

namespace scrivla::GreetingPolicy {

struct Person {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    // "Mr.", "Mrs.", "Ms.", "Herr" or "Frau".
    std::optional<QString> courtesy;
    // "Dr." or "Prof.".
    std::optional<QString> academic;

    bool operator==(const Person&) const = default;
};

// None when neither a first nor a last name is found.
std::optional<Person> person(const std::optional<QString>& header, const QString& message);

// The salutation line; it always ends with ",". In German `du` wins over
// `formal`.
QString greeting(const std::optional<Person>& person, const QString& language, bool formal, bool du);

} // namespace scrivla::GreetingPolicy
