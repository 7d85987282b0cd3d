// The CRC-32 by every method this processor runs, against a bit-at-a-time sum and zlib's, over
// lengths around each step the folds take, from addresses of every alignment and cut into calls.

#include "shell/KVCrc32.h"

#include <QtTest>
#include <algorithm>
#include <zlib.h>

namespace {

// One bit at a time, straight from the polynomial: shares nothing with the code under test.
quint32 crcByBits(const uchar *P, qsizetype Length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < Length; ++i) {
        crc ^= P[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray randomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    QRandomGenerator rng(Seed);
    for (qsizetype i = 0; i < Size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

const char *methodName(TKVCrcMethod Method)
{
    return Method == cmVclmul ? "vclmul" : Method == cmClmul ? "clmul" : "zlib";
}

} // namespace

class tst_KVCrc32 : public QObject
{
    Q_OBJECT
private slots:
    void methods();
    void sums_data();
    void sums();
};

void tst_KVCrc32::methods()
{
    // zlib's is always there; the method taken by default is the last one listed.
    const std::vector<TKVCrcMethod> methods = KVCrcMethods();
    QVERIFY(!methods.empty());
    // The standard check value of this CRC: what the information files of a split hold.
    QCOMPARE(~KVUpdateCRC32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    QCOMPARE(methods.front(), cmZlib);
    const QByteArray data = randomBytes(4096, 3);
    QCOMPARE(KVUpdateCRC32(0xFFFFFFFFu, data.constData(), data.size()),
             KVUpdateCRC32By(methods.back(), 0xFFFFFFFFu, data.constData(), data.size()));
    qInfo("methods here: %d, fastest %s", int(methods.size()), methodName(methods.back()));
}

void tst_KVCrc32::sums_data()
{
    QTest::addColumn<int>("length");
    // clang-format off
    for (const int length : {0, 1, 3, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 257,
                             271, 272, 319, 320, 383, 511, 512, 513, 767, 1023, 1024, 4096 + 13,
                             65536 + 7, (1 << 20) + 5})
        QTest::addRow("%d bytes", length) << length;
    // clang-format on
}

void tst_KVCrc32::sums()
{
    QFETCH(int, length);
    constexpr int kSlack = 64;
    const QByteArray data = randomBytes(length + kSlack, quint32(length) + 1);
    for (const int offset : {0, 1, 8, 13, 63}) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
        const quint32 expected = crcByBits(p, length);
        QCOMPARE(quint32(::crc32_z(0, p, z_size_t(length))), expected);
        // Cuts at odd places: each call starts from the register the last one left.
        std::vector<int> cuts = {0, qMin(length, 1), length / 3, length / 2, qMax(0, length - 17), length};
        std::sort(cuts.begin(), cuts.end());
        for (const TKVCrcMethod method : KVCrcMethods()) {
            const QByteArray where =
                QByteArray(methodName(method)) + " at offset " + QByteArray::number(offset);
            QVERIFY2(~KVUpdateCRC32By(method, 0xFFFFFFFFu, p, length) == expected, where.constData());
            quint32 crc = 0xFFFFFFFFu;
            for (size_t i = 1; i < cuts.size(); ++i)
                crc = KVUpdateCRC32By(method, crc, p + cuts[i - 1], cuts[i] - cuts[i - 1]);
            QVERIFY2(~crc == expected, (where + " in pieces").constData());
        }
    }
}

QTEST_GUILESS_MAIN(tst_KVCrc32)
#include "tst_KVCrc32.moc"
