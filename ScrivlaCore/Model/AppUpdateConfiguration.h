#pragma once
// The check a build's update feed and signing key pass before the updater
// starts: updates come only over HTTPS from the hosted service's own host,
// from one of two fixed feeds, signed with a well-formed key.

#include <QString>

namespace scrivla::AppUpdateConfiguration {

// The host name of the hosted service this build talks to.
const QString& expectedHost();
// "/updates/appcast.xml" and the testing feed "/updates/testing/appcast.xml".
const QString& feedPath();
const QString& testingFeedPath();
constexpr qsizetype publicKeyLength = 32; // bytes after Base64 decoding

// Compared as written: no case folding, no normalization.
bool isValid(const QString& feed, const QString& publicKey);

} // namespace scrivla::AppUpdateConfiguration
