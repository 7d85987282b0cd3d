#pragma once
// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320), summed by zlib's tables or, on
// processors that have it, by folding with the carry-less multiply: several times faster on long
// runs, so that summing keeps up with a copy that never leaves the page cache. Every method gives
// the same register after the same bytes, whatever way they are cut into calls.

#include <QtGlobal>

#include <vector>

enum TKVCrcMethod : int {
    cmZlib = 0,   // zlib's tables; every processor
    cmClmul = 1,  // 16-byte lanes (x86-64 with PCLMULQDQ and SSE4.1)
    cmVclmul = 2, // 64-byte lanes (x86-64 with VPCLMULQDQ and AVX-512)
};

// The methods this processor runs, the fastest (the one KVUpdateCRC32 takes) last.
std::vector<TKVCrcMethod> KVCrcMethods();

// Advances the raw register (start 0xFFFFFFFF, complement at the end) by Length bytes; nothing
// for a length of 0 or less.
quint32 KVUpdateCRC32(quint32 Crc, const void *Buffer, qint64 Length);
// The same by one method from KVCrcMethods(). Runs too short for its lanes take the next
// narrower method, so each method is exact for any length.
quint32 KVUpdateCRC32By(TKVCrcMethod Method, quint32 Crc, const void *Buffer, qint64 Length);
