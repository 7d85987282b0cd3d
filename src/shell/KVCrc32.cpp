#include "shell/KVCrc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// --- folding ---------------------------------------------------------------------------------------
// The data is folded 128 bits at a time with carry-less multiplies by powers of x modulo the
// polynomial, then reduced to 32 bits (Barrett); the reflected form throughout.

#if defined(__x86_64__)
namespace {

// x^N modulo the polynomial, bit-reflected and shifted left by one. A 128-bit lane moves D bits
// along when its low half is multiplied by the factor of D + 32 and its high half by that of D - 32.
constexpr quint64 crcFoldFactor(int N)
{
    quint64 r = 1;
    for (int i = 0; i < N; ++i) {
        r <<= 1;
        if (r & (quint64(1) << 32)) r ^= 0x104C11DB7ull;
    }
    quint64 reflected = 0;
    for (int i = 0; i < 32; ++i)
        if (r & (quint64(1) << i)) reflected |= quint64(1) << (31 - i);
    return reflected << 1;
}

// The factors for the distances the folds below move: 64 bytes (four lanes), 16 bytes (one lane),
// 256 bytes (sixteen lanes) and the last 64 bits.
constexpr quint64 kCrcFold544 = crcFoldFactor(544), kCrcFold480 = crcFoldFactor(480);
constexpr quint64 kCrcFold160 = crcFoldFactor(160), kCrcFold96 = crcFoldFactor(96);
constexpr quint64 kCrcFold2080 = crcFoldFactor(2080), kCrcFold2016 = crcFoldFactor(2016);
constexpr quint64 kCrcFold64 = crcFoldFactor(64);
static_assert(kCrcFold544 == 0x154442BD4 && kCrcFold480 == 0x1C6E41596 && kCrcFold64 == 0x163CD6124);

#define KV_CRC_CLMUL __attribute__((target("pclmul,sse4.1")))
#define KV_CRC_VCLMUL __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))

// One 128-bit lane moved the distance its factors stand for, and the data there added.
KV_CRC_CLMUL inline __m128i crcFold128(__m128i X, __m128i Factors, __m128i Data)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(X, Factors, 0x00), _mm_clmulepi64_si128(X, Factors, 0x11)), Data);
}

KV_CRC_CLMUL inline __m128i crcLoad128(const uchar *P)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}

// Four lanes holding 64 folded bytes, then Length more bytes (a multiple of 16) at P: the register.
KV_CRC_CLMUL quint32 crcFoldTail(__m128i X1, __m128i X2, __m128i X3, __m128i X4, const uchar *P,
                                 size_t Length)
{
    __m128i k = _mm_set_epi64x(qint64(kCrcFold480), qint64(kCrcFold544));
    for (; Length >= 64; P += 64, Length -= 64) {
        X1 = crcFold128(X1, k, crcLoad128(P));
        X2 = crcFold128(X2, k, crcLoad128(P + 16));
        X3 = crcFold128(X3, k, crcLoad128(P + 32));
        X4 = crcFold128(X4, k, crcLoad128(P + 48));
    }
    k = _mm_set_epi64x(qint64(kCrcFold96), qint64(kCrcFold160));
    X1 = crcFold128(crcFold128(crcFold128(X1, k, X2), k, X3), k, X4);
    for (; Length >= 16; P += 16, Length -= 16)
        X1 = crcFold128(X1, k, crcLoad128(P));

    // 128 bits to 64, then to the 32-bit remainder.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(X1, 8), _mm_clmulepi64_si128(X1, k, 0x10));
    const __m128i k64 = _mm_set_epi64x(0, qint64(kCrcFold64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00), _mm_srli_si128(x, 4));
    // The polynomial and its Barrett constant, x^64 divided by it.
    const __m128i barrett = _mm_set_epi64x(0x01F7011641ll, 0x01DB710641ll);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// At least 64 bytes, a multiple of 16.
KV_CRC_CLMUL quint32 crcByClmul(quint32 Crc, const uchar *P, size_t Length)
{
    const __m128i x1 = _mm_xor_si128(crcLoad128(P), _mm_cvtsi32_si128(int(Crc)));
    return crcFoldTail(x1, crcLoad128(P + 16), crcLoad128(P + 32), crcLoad128(P + 48), P + 64, Length - 64);
}

KV_CRC_VCLMUL inline __m512i crcFold512(__m512i X, __m512i Factors, __m512i Data)
{
    // 0x96: the three-way exclusive or.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(X, Factors, 0x00),
                                     _mm512_clmulepi64_epi128(X, Factors, 0x11), Data, 0x96);
}

// The same two factors in each of the four lanes.
KV_CRC_VCLMUL inline __m512i crcFactors512(quint64 Low, quint64 High)
{
    return _mm512_set_epi64(qint64(High), qint64(Low), qint64(High), qint64(Low), qint64(High), qint64(Low),
                            qint64(High), qint64(Low));
}

// At least 256 bytes, a multiple of 16: sixteen lanes at a time, then the four-lane tail.
KV_CRC_VCLMUL quint32 crcByVclmul(quint32 Crc, const uchar *P, size_t Length)
{
    __m512i a = _mm512_loadu_si512(P), b = _mm512_loadu_si512(P + 64), c = _mm512_loadu_si512(P + 128),
            d = _mm512_loadu_si512(P + 192);
    a = _mm512_xor_si512(a, _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(Crc))));
    P += 256;
    Length -= 256;
    const __m512i k2048 = crcFactors512(kCrcFold2080, kCrcFold2016);
    for (; Length >= 256; P += 256, Length -= 256) {
        a = crcFold512(a, k2048, _mm512_loadu_si512(P));
        b = crcFold512(b, k2048, _mm512_loadu_si512(P + 64));
        c = crcFold512(c, k2048, _mm512_loadu_si512(P + 128));
        d = crcFold512(d, k2048, _mm512_loadu_si512(P + 192));
    }
    const __m512i k512 = crcFactors512(kCrcFold544, kCrcFold480);
    d = crcFold512(crcFold512(crcFold512(a, k512, b), k512, c), k512, d);
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, d);
    return crcFoldTail(lanes[0], lanes[1], lanes[2], lanes[3], P, Length);
}

#undef KV_CRC_CLMUL
#undef KV_CRC_VCLMUL

TKVCrcMethod fastestMethod()
{
    static const TKVCrcMethod method = [] {
        __builtin_cpu_init();
        // The library's checks include the system saving the wide registers.
        if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
            __builtin_cpu_supports("avx512vl"))
            return cmVclmul;
        if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return cmClmul;
        return cmZlib;
    }();
    return method;
}

} // namespace
#else
namespace {
TKVCrcMethod fastestMethod()
{
    return cmZlib;
}
} // namespace
#endif

namespace {
quint32 crcByZlib(quint32 Crc, const uchar *P, qint64 Length)
{
    // zlib keeps the register complemented between calls; ours is the raw register.
    return ~quint32(::crc32_z(~Crc & 0xFFFFFFFFu, P, z_size_t(Length)));
}
} // namespace

std::vector<TKVCrcMethod> KVCrcMethods()
{
    std::vector<TKVCrcMethod> methods;
    for (int m = cmZlib; m <= int(fastestMethod()); ++m)
        methods.push_back(TKVCrcMethod(m));
    return methods;
}

quint32 KVUpdateCRC32By(TKVCrcMethod Method, quint32 Crc, const void *Buffer, qint64 Length)
{
    if (Length <= 0 || !Buffer) return Crc;
    const auto *p = static_cast<const uchar *>(Buffer);
#if defined(__x86_64__)
    // A method this processor lacks would stop the program on its first instruction.
    if (Method > fastestMethod()) Method = fastestMethod();
    // The lanes take whole 16-byte steps; the bytes after the last one go through the tables.
    const size_t folded = size_t(Length) & ~size_t(15);
    if (Method == cmVclmul && folded >= 256)
        Crc = crcByVclmul(Crc, p, folded);
    else if (Method != cmZlib && folded >= 64)
        Crc = crcByClmul(Crc, p, folded);
    else
        return crcByZlib(Crc, p, Length);
    p += folded;
    Length -= qint64(folded);
#else
    Q_UNUSED(Method);
#endif
    return crcByZlib(Crc, p, Length);
}

quint32 KVUpdateCRC32(quint32 Crc, const void *Buffer, qint64 Length)
{
    // Runs too short for any fold go to the tables without asking the processor.
    if (Length < 64)
        return Length <= 0 || !Buffer ? Crc : crcByZlib(Crc, static_cast<const uchar *>(Buffer), Length);
    return KVUpdateCRC32By(fastestMethod(), Crc, Buffer, Length);
}
