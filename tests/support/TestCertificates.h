#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made once
// per test run with fresh keys, so no private key is ever committed.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace scrivla::test {

struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server; // for 127.0.0.1 and localhost, issued by `authority`
    QSslKey serverKey;

    static const TestCertificates& shared();

    // What a client needs to trust the server: the test authority only.
    QSslConfiguration clientConfiguration() const;
    QSslConfiguration serverConfiguration() const;
};

} // namespace scrivla::test
