#pragma once
// ZIP archives built byte by byte for the document tests, with the offsets of
// their records so a test can alter any field.

#include <QByteArray>
#include <QList>

#include <optional>

namespace scrivla::test {

struct ZipEntrySpec {
    QByteArray name;
    QByteArray data;
    bool deflate = false;
    // The uncompressed size written in both headers; the true one when absent.
    std::optional<quint32> declaredSize = std::nullopt;
};

struct ZipArchive {
    QByteArray bytes;
    QList<qint64> localHeaders;
    QList<qint64> centralHeaders;
    qint64 centralDirectory = 0;
    qint64 endRecord = 0;

    void put16(qint64 at, quint16 value);
    void put32(qint64 at, quint32 value);
};

ZipArchive buildZip(const QList<ZipEntrySpec>& entries);

// The document part of a Word document holding `bodyXml` inside w:body.
QByteArray wordDocumentXml(const QByteArray& bodyXml);
// A Word document whose document part is `wordDocumentXml(bodyXml)`.
QByteArray wordDocument(const QByteArray& bodyXml, bool deflate = true);

} // namespace scrivla::test
