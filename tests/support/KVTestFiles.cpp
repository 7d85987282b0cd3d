#include "support/KVTestFiles.h"

#include <QFile>
#include <QtEndian>

bool KVWriteTestFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

QByteArray KVReadTestFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray KVUtf16File(const QString &Text)
{
    QByteArray bytes(2 + Text.size() * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint16>(0xFEFF, out);
    for (qsizetype i = 0; i < Text.size(); ++i)
        qToLittleEndian<quint16>(Text.at(i).unicode(), out + 2 + 2 * i);
    return bytes;
}

QString KVFixturePath(const char *DataFolder, const QString &Name)
{
    return QString::fromUtf8(DataFolder) + u'/' + Name;
}
