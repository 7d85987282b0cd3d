/*
 * Encodes and decodes SFTP version 3 packets. Requests are built from big-endian words and
 * length-prefixed strings by BuildPacket. Replies are read through a 1-based Position that Take
 * bounds-checks and advances, so any overrun raises "Malformed packet from the server". Attribute
 * blocks, NAME listings and STATUS replies are parsed on top of those readers, and a non-OK status
 * becomes an ESFTPError carrying the server's texts.
 */
#include "remote/SimpleSFTPPackets.h"

#include "shell/KVFileTypes.h"

namespace Simplesftp {

void DoError(const QString &Message)
{
    if (Message.trimmed().isEmpty()) throw ESFTPError(QStringLiteral("Unknown error"));
    throw ESFTPError(Message);
}

QString SFTPText(const QByteArray &Bytes)
{
    return QString::fromLocal8Bit(Bytes);
}

void ResetFileAttributes(TSFTPFileAttributes &Attributes)
{
    Attributes = TSFTPFileAttributes();
}

void TSFTPFileList::Add(const TSFTPFileAttributes &Attributes)
{
    FItems.push_back(std::make_unique<TSFTPFileAttributes>(Attributes));
}

void TSFTPFileList::Delete(int Index)
{
    // Called only for its bounds check, so a bad index raises before erase gets an iterator
    // outside the vector.
    GetFile(Index);
    FItems.erase(FItems.begin() + Index);
}

void TSFTPFileList::Clear()
{
    while (!FItems.empty())
        FItems.pop_back();
}

PSFTPFileAttributes TSFTPFileList::GetFile(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw ESFTPError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

qint64 FileTimeToSFTPFileTime(qint64 FileTime)
{
    // FileTime counts 100-nanosecond ticks, and whole seconds are kept; DAY_DIFF * SECONDS_IN_DAY
    // is 11644473600, so a FileTime of 116444736000000000 gives 0.
    return FileTime / 10000000LL - DAY_DIFF * SECONDS_IN_DAY;
}

qint64 SFTPFileTimeToFileTime(qint64 UnixSeconds)
{
    return KVFileTime::FromUnix(UnixSeconds);
}

QByteArray PutDWORD(quint32 Value)
{
    QByteArray out(4, Qt::Uninitialized);
    // Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
    out[0] = char(Value >> 24);
    out[1] = char(Value >> 16);
    out[2] = char(Value >> 8);
    out[3] = char(Value);
    return out;
}

QByteArray PutInt64(quint64 Value)
{
    return PutDWORD(quint32(Value >> 32)) + PutDWORD(quint32(Value));
}

QByteArray PutStringPacketField(const QByteArray &Text)
{
    return PutDWORD(quint32(Text.size())) + Text;
}

namespace {

[[noreturn]] void Malformed()
{
    throw ESFTPError(QStringLiteral("Malformed packet from the server"));
}

// Position is 1-based; answers the 0-based offset of n bytes that are known to fit.
qsizetype Take(const QByteArray &Packet, int &Position, qint64 n)
{
    const qint64 offset = qint64(Position) - 1;
    // The test compares n with the room left instead of adding offset and n, so the sum cannot
    // overflow; in a 10-byte packet, Position 9 with n 4 gives offset 8, and since 4 > 2 it
    // raises.
    if (offset < 0 || n < 0 || offset > Packet.size() || n > Packet.size() - offset) Malformed();
    Position += int(n);
    return qsizetype(offset);
}

} // namespace

quint32 GetDWORD(const QByteArray &Packet, int &Position)
{
    const auto *p = reinterpret_cast<const uchar *>(Packet.constData() + Take(Packet, Position, 4));
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 GetInt64(const QByteArray &Packet, int &Position)
{
    const quint64 high = GetDWORD(Packet, Position);
    // The high word comes first on the wire, so it is read before the low word.
    return (high << 32) | GetDWORD(Packet, Position);
}

quint8 GetByte(const QByteArray &Packet, int &Position)
{
    return quint8(Packet[Take(Packet, Position, 1)]);
}

QByteArray GetStringPacketField(const QByteArray &Packet, int &Position)
{
    const quint32 length = GetDWORD(Packet, Position);
    // The length comes from the packet, and Take checks it against the body before mid, so a
    // length that runs past the body raises instead of giving a short string.
    const qsizetype offset = Take(Packet, Position, length);
    return Packet.mid(offset, qsizetype(length));
}

QByteArray BuildPacket(quint8 Type, const std::vector<TSFTPPacketField> &Fields, bool IncludeRequestID,
                       quint32 RequestID)
{
    QByteArray payload;
    payload.append(char(Type));
    if (IncludeRequestID) payload.append(PutDWORD(RequestID));
    for (const TSFTPPacketField &field : Fields) {
        // An empty string still carries its length so that the packet stays well-formed.
        if (!field.Fixed) payload.append(PutDWORD(quint32(field.Data.size())));
        payload.append(field.Data);
    }
    // The leading length counts the type, the id and the fields, but not its own four bytes.
    return PutDWORD(quint32(payload.size())) + payload;
}

QStringList ParsePacketStrings(const QByteArray &Packet, int Position)
{
    QStringList out;
    // The loop goes on only while more than four bytes remain past Position.
    while (qint64(Packet.size()) - (qint64(Position) - 1) > 4) {
        try {
            out.append(SFTPText(GetStringPacketField(Packet, Position)));
        } catch (const ESFTPError &) {
            break; // an overrunning extension ends the list
        }
    }
    return out;
}

void ParseFileAttributes(TSFTPFileAttributes &Attributes, const QByteArray &Packet, int &Position)
{
    // Reset first, so any field whose flag is absent keeps its default instead of an older value.
    ResetFileAttributes(Attributes);
    const quint32 flags = GetDWORD(Packet, Position);
    Attributes.valid_attribute_flags = flags;
    if (flags & SSH_FILEXFER_ATTR_SIZE) Attributes.size = qint64(GetInt64(Packet, Position));
    if (flags & SSH_FILEXFER_ATTR_UIDGID) {
        // The user and group ids are read only to step past them; the record has no field for
        // them.
        GetDWORD(Packet, Position);
        GetDWORD(Packet, Position);
    }
    if (flags & SSH_FILEXFER_ATTR_PERMISSIONS) Attributes.permissions = GetDWORD(Packet, Position);
    if (flags & SSH_FILEXFER_ATTR_ACMODTIME) {
        Attributes.atime = qint64(GetDWORD(Packet, Position));
        Attributes.mtime = qint64(GetDWORD(Packet, Position));
    }
    if (flags & SSH_FILEXFER_ATTR_EXTENDED) {
        // Only the count is kept; each name/value pair is read and dropped.
        Attributes.extended_count = GetDWORD(Packet, Position);
        for (quint32 i = 0; i < Attributes.extended_count; ++i) {
            GetStringPacketField(Packet, Position);
            GetStringPacketField(Packet, Position);
        }
    }
}

QByteArray BuildAttributesString(TSFTPFileAttributes &Attributes)
{
    const quint32 flags = Attributes.valid_attribute_flags;
    // With EXTENDED set, only a count of 0 is written, so no pairs are sent.
    Attributes.extended_count = 0;
    QByteArray out = PutDWORD(flags);
    if (flags & SSH_FILEXFER_ATTR_SIZE) out += PutInt64(quint64(Attributes.size));
    // The record keeps no user or group ids; with this bit set the server gets 0 and 0.
    if (flags & SSH_FILEXFER_ATTR_UIDGID) out += PutDWORD(0) + PutDWORD(0);
    if (flags & SSH_FILEXFER_ATTR_PERMISSIONS) out += PutDWORD(Attributes.permissions);
    if (flags & SSH_FILEXFER_ATTR_ACMODTIME)
        out += PutDWORD(quint32(Attributes.atime)) + PutDWORD(quint32(Attributes.mtime));
    if (flags & SSH_FILEXFER_ATTR_EXTENDED) out += PutDWORD(0);
    return out;
}

QByteArray BuildBlankAttributesString(bool Folder)
{
    TSFTPFileAttributes blank;
    // valid_attribute_flags stays 0, so the result is the zero flags word alone and file_type is
    // not encoded.
    blank.file_type = Folder ? SFTP_TYPE_DIRECTORY : SFTP_TYPE_REGULAR;
    return BuildAttributesString(blank);
}

quint8 FileTypeOf(quint32 Permissions, quint32 ValidFlags, const QByteArray &LongName, quint8 Current)
{
    // The POSIX type bits of the mode: for example 0x81A4 (mode 100644 octal) masks to 0x8000, a
    // regular file.
    const quint32 kind = (ValidFlags & SSH_FILEXFER_ATTR_PERMISSIONS) ? (Permissions & 0xF000) : 0;
    if (kind != 0) {
        switch (kind) {
        case 0xA000:
            return SFTP_TYPE_SYMLINK;
        case 0x8000:
            return SFTP_TYPE_REGULAR;
        case 0x4000:
            return SFTP_TYPE_DIRECTORY;
        default:
            return SFTP_TYPE_SPECIAL;
        }
    }
    // Fallback when the mode has no type bits: the first letter of the ls-style long name.
    if (!LongName.isEmpty()) {
        switch (LongName[0]) {
        case '-':
            return SFTP_TYPE_REGULAR;
        case 'd':
        case '/':
            return SFTP_TYPE_DIRECTORY;
        case 'l':
            return SFTP_TYPE_SYMLINK;
        default:
            return SFTP_TYPE_SPECIAL;
        }
    }
    return Current;
}

int ParseFileNamePacket(TSFTPFileList &List, const QByteArray &Body, bool WithAttributes)
{
    int position = 1;
    const quint32 count = GetDWORD(Body, position);
    // Every entry takes at least its two string lengths; a count beyond that is a lie.
    if (qint64(count) * 8 > Body.size()) Malformed();
    int added = 0;
    for (quint32 i = 0; i < count; ++i) {
        TSFTPFileAttributes record;
        const QByteArray fileName = GetStringPacketField(Body, position);
        const QByteArray longName = GetStringPacketField(Body, position);
        if (WithAttributes) ParseFileAttributes(record, Body, position);
        record.FileName = fileName;
        // The long name is kept only when the mode gives no type, so FileTypeOf reads it only in
        // that case.
        if (!(record.valid_attribute_flags & SSH_FILEXFER_ATTR_PERMISSIONS) ||
            (record.permissions & 0xF000) == 0)
            record.LongName = longName;
        record.file_type =
            FileTypeOf(record.permissions, record.valid_attribute_flags, record.LongName, record.file_type);
        List.Add(record);
        // A malformed entry raises part-way through, and the entries before it stay in List.
        ++added;
    }
    return added;
}

quint32 GetStatus(const QByteArray &Body)
{
    int position = 1;
    return GetDWORD(Body, position);
}

bool CheckStatus(quint8 Type, const QByteArray &Body, const QString &Message)
{
    if (Type != SSH_FXP_STATUS) return false;
    int position = 1;
    // Any code other than OK goes on to raise; the caller's Message comes first.
    if (GetDWORD(Body, position) == SSH_FX_OK) return true;
    QString text = Message;
    // Each remaining string is appended while its length word fits; an overrunning string ends the
    // text instead of raising.
    while (position - 1 + 4 <= Body.size()) {
        try {
            text += QStringLiteral("\r\n") + SFTPText(GetStringPacketField(Body, position));
        } catch (const ESFTPError &) {
            break;
        }
    }
    DoError(text);
}

} // namespace Simplesftp
