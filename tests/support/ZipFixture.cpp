/*
 * Builds ZIP archives in memory and wraps Word body markup in a minimal two-part package. Each
 * entry's local header and data are written straight to the archive, while its central header is
 * held back until the last entry is out, then the end record closes the file. Record offsets are
 * noted as the bytes grow, so a test can later overwrite a field in place without moving anything.
 */
#include "ZipFixture.h"

#include <zlib.h>

namespace scrivla::test {

namespace {

// Low byte first, as ZIP requires; bits above 16 are dropped. Through append32, 0x04034B50 comes
// out as 50 4B 03 04.
void append16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void append32(QByteArray& out, quint32 value)
{
    append16(out, value & 0xFFFF);
    append16(out, value >> 16);
}

QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // what ZIP method 8 holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings above, so it comes after the init. With this much room a
    // single Z_FINISH call can complete the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

// Overwrites existing bytes, so `at + 1` must already lie inside the archive. The uncompressed
// size, for example, sits 22 bytes into a local header and 24 into a central one.
void ZipArchive::put16(qint64 at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void ZipArchive::put32(qint64 at, quint32 value)
{
    put16(at, quint16(value & 0xFFFF));
    put16(at + 2, quint16(value >> 16));
}

ZipArchive buildZip(const QList<ZipEntrySpec>& entries)
{
    ZipArchive archive;
    QList<QByteArray> centrals;
    for (const ZipEntrySpec& entry : entries) {
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        // Taken over the uncompressed data, even when the entry is deflated.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        // An override changes this field alone: 5 stored bytes declared as 100 still carry a
        // compressed size of 5.
        const quint32 size = entry.declaredSize.value_or(quint32(entry.data.size()));
        const quint32 method = entry.deflate ? 8 : 0;
        const qint64 local = archive.bytes.size();
        archive.localHeaders.append(local);
        QByteArray& out = archive.bytes;
        append32(out, 0x04034B50);
        append16(out, 20);
        append16(out, 0);
        append16(out, method);
        append32(out, 0);
        append32(out, crc);
        append32(out, quint32(stored.size()));
        append32(out, size);
        append16(out, quint32(entry.name.size()));
        append16(out, 0);
        out += entry.name;
        out += stored;

        QByteArray central;
        append32(central, 0x02014B50);
        append16(central, 20);
        append16(central, 20);
        append16(central, 0);
        append16(central, method);
        append32(central, 0);
        append32(central, crc);
        append32(central, quint32(stored.size()));
        append32(central, size);
        append16(central, quint32(entry.name.size()));
        append16(central, 0);
        append16(central, 0);
        append16(central, 0);
        append16(central, 0);
        append32(central, 0);
        append32(central, quint32(local));
        central += entry.name;
        centrals.append(central);
    }
    archive.centralDirectory = archive.bytes.size();
    for (const QByteArray& central : centrals) {
        archive.centralHeaders.append(archive.bytes.size());
        archive.bytes += central;
    }
    // Measured before the end record is appended, or it would be counted too. One stored entry "a"
    // holding "hi" puts the directory at 33 (30 + 1 + 2), with size 47 and the end record at 80.
    const qint64 directorySize = archive.bytes.size() - archive.centralDirectory;
    archive.endRecord = archive.bytes.size();
    QByteArray& out = archive.bytes;
    append32(out, 0x06054B50);
    append16(out, 0);
    append16(out, 0);
    append16(out, quint32(entries.size()));
    append16(out, quint32(entries.size()));
    append32(out, quint32(directorySize));
    append32(out, quint32(archive.centralDirectory));
    append16(out, 0);
    return archive;
}

// The body goes in unescaped, so it must be well-formed XML and may use the `w:` prefix declared
// here.
QByteArray wordDocumentXml(const QByteArray& bodyXml)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
           + bodyXml + "</w:body></w:document>";
}

QByteArray wordDocument(const QByteArray& bodyXml, bool deflate)
{
    const QByteArray document = wordDocumentXml(bodyXml);
    const QByteArray types = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    return buildZip({{"[Content_Types].xml", types, deflate}, {"word/document.xml", document, deflate}}).bytes;
}

} // namespace scrivla::test
