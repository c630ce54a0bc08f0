/*
 * Measures the throughput of crypto::seal() and crypto::open() on one mebibyte of plaintext, with
 * a random key made before the timed loop.
 */
#include "ScrivlaCore/Support/Crypto.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SealOneMebibyte(benchmark::State& state)
{
    const QByteArray key = scrivla::crypto::randomBytes(scrivla::crypto::keySize);
    const QByteArray plaintext(1 << 20, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::crypto::seal(plaintext, key, QByteArrayLiteral("label")));
    state.SetBytesProcessed(state.iterations() * plaintext.size());
}
BENCHMARK(BM_SealOneMebibyte);

void BM_OpenOneMebibyte(benchmark::State& state)
{
    const QByteArray key = scrivla::crypto::randomBytes(scrivla::crypto::keySize);
    // Sealed once up front, with the same key and label that open() is given below.
    const QByteArray box = scrivla::crypto::seal(QByteArray(1 << 20, 'x'), key, QByteArrayLiteral("label"));
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::crypto::open(box, key, QByteArrayLiteral("label")));
    // Counts the plaintext, not the size of the box, so the rate compares directly with sealing.
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_OpenOneMebibyte);

} // namespace
