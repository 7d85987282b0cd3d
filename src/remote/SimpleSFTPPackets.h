#pragma once
// Byte level of the SFTP version 3 client: framing, field encoding, attribute blocks, NAME replies,
// time conversion. Everything read from a server goes through bounds-checked readers: a field that
// runs past its packet raises ESFTPError, it is never read beyond the received bytes.

#include "remote/KVRemoteError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <vector>

namespace Simplesftp {

// clang-format off
// Packet types.
constexpr quint8 SSH_FXP_INIT = 1;
constexpr quint8 SSH_FXP_VERSION = 2;
constexpr quint8 SSH_FXP_OPEN = 3;
constexpr quint8 SSH_FXP_CLOSE = 4;
constexpr quint8 SSH_FXP_READ = 5;
constexpr quint8 SSH_FXP_WRITE = 6;
constexpr quint8 SSH_FXP_LSTAT = 7;
constexpr quint8 SSH_FXP_FSTAT = 8;
constexpr quint8 SSH_FXP_SETSTAT = 9;
constexpr quint8 SSH_FXP_OPENDIR = 11;
constexpr quint8 SSH_FXP_READDIR = 12;
constexpr quint8 SSH_FXP_REMOVE = 13;
constexpr quint8 SSH_FXP_MKDIR = 14;
constexpr quint8 SSH_FXP_RMDIR = 15;
constexpr quint8 SSH_FXP_REALPATH = 16;
constexpr quint8 SSH_FXP_STAT = 17;
constexpr quint8 SSH_FXP_RENAME = 18;
constexpr quint8 SSH_FXP_STATUS = 101;
constexpr quint8 SSH_FXP_HANDLE = 102;
constexpr quint8 SSH_FXP_DATA = 103;
constexpr quint8 SSH_FXP_NAME = 104;
constexpr quint8 SSH_FXP_ATTRS = 105;

// Status codes.
constexpr quint32 SSH_FX_OK = 0;
constexpr quint32 SSH_FX_EOF = 1;
constexpr quint32 SSH_FX_NO_SUCH_FILE = 2;
constexpr quint32 SSH_FX_PERMISSION_DENIED = 3;
constexpr quint32 SSH_FX_FAILURE = 4;

// Attribute flag bits.
constexpr quint32 SSH_FILEXFER_ATTR_SIZE = 0x1;
constexpr quint32 SSH_FILEXFER_ATTR_UIDGID = 0x2;
constexpr quint32 SSH_FILEXFER_ATTR_PERMISSIONS = 0x4;
constexpr quint32 SSH_FILEXFER_ATTR_ACMODTIME = 0x8;
constexpr quint32 SSH_FILEXFER_ATTR_EXTENDED = 0x80000000u;

// Open flags.
constexpr quint32 SSH_FXF_READ = 0x1;
constexpr quint32 SSH_FXF_WRITE = 0x2;
constexpr quint32 SSH_FXF_APPEND = 0x4;
constexpr quint32 SSH_FXF_CREAT = 0x8;
constexpr quint32 SSH_FXF_TRUNC = 0x10;
constexpr quint32 SSH_FXF_EXCL = 0x20;

// Rename flags word: 4 refuses an existing target, 5 lets it be replaced.
constexpr quint32 SFTP_RENAME_FAIL_IF_EXISTS = 4;
constexpr quint32 SFTP_RENAME_REPLACE = 5;

// Time constants between the Windows file-time scale and Unix seconds.
constexpr qint64 DAY_DIFF = 134774;
constexpr qint64 SECONDS_IN_DAY = 86400;

// file_type values of an attribute record.
constexpr quint8 SFTP_TYPE_UNKNOWN = 0;
constexpr quint8 SFTP_TYPE_REGULAR = 1;
constexpr quint8 SFTP_TYPE_DIRECTORY = 2;
constexpr quint8 SFTP_TYPE_SYMLINK = 3;
constexpr quint8 SFTP_TYPE_SPECIAL = 5;
// clang-format on

// Largest packet accepted from a server: a 256 KiB data string plus room for the header fields.
constexpr quint32 SFTPMaxPacketLength = 256 * 1024 + 1024;

// The client's one exception: a single message text.
class ESFTPError : public EKVRemoteError
{
public:
    explicit ESFTPError(const QString &Message) : EKVRemoteError(Message) {}
};

// A failure of the transport below the packets (closed connection, time-out, SSH error). After one
// the stream may be out of step; the caller should disconnect.
class ESFTPTransportError : public ESFTPError
{
public:
    using ESFTPError::ESFTPError;
};

// Raises ESFTPError with the message, or "Unknown error" when it is empty or only white space.
[[noreturn]] void DoError(const QString &Message);
// Messages built from 8-bit names.
QString SFTPText(const QByteArray &Bytes);

struct TSFTPFileAttributes
{
    QByteArray FileName;
    QByteArray LongName;
    quint32 valid_attribute_flags = 0;
    quint8 file_type = 0;
    qint64 size = 0;
    qint64 allocation_size = 0;
    QByteArray owner;
    QByteArray group;
    quint32 permissions = 0;
    qint64 atime = 0;
    quint32 atime_nseconds = 0;
    qint64 createtime = 0;
    quint32 createtime_nseconds = 0;
    qint64 mtime = 0;
    quint32 mtime_nseconds = 0;
    QByteArray acl;
    quint32 attrib_bits = 0;
    quint8 text_hint = 0;
    QByteArray mime_type;
    quint32 link_count = 0;
    QByteArray untranslated_name;
    quint32 extended_count = 0;
};
using PSFTPFileAttributes = TSFTPFileAttributes *;

void ResetFileAttributes(TSFTPFileAttributes &Attributes);

// Owns one copy of every record added.
class TSFTPFileList
{
public:
    void Add(const TSFTPFileAttributes &Attributes);
    void Delete(int Index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    // Raises ESFTPError for an index outside the list.
    PSFTPFileAttributes GetFile(int Index) const;
    PSFTPFileAttributes Files(int Index) const { return GetFile(Index); }

private:
    std::vector<std::unique_ptr<TSFTPFileAttributes>> FItems;
};

qint64 FileTimeToSFTPFileTime(qint64 FileTime);
qint64 SFTPFileTimeToFileTime(qint64 UnixSeconds);

// Big-endian encoding of the fixed fields.
QByteArray PutDWORD(quint32 Value);
QByteArray PutInt64(quint64 Value);
QByteArray PutStringPacketField(const QByteArray &Text);

// Readers at a 1-based position inside a reply body; the position advances past what was read.
// A field that does not fit in the body raises ESFTPError.
quint32 GetDWORD(const QByteArray &Packet, int &Position);
quint64 GetInt64(const QByteArray &Packet, int &Position);
quint8 GetByte(const QByteArray &Packet, int &Position);
QByteArray GetStringPacketField(const QByteArray &Packet, int &Position);

// One field of a request: fixed bytes as they stand, or a string written with its 32-bit length.
struct TSFTPPacketField
{
    QByteArray Data;
    bool Fixed = true;

    static TSFTPPacketField U32(quint32 Value) { return {PutDWORD(Value), true}; }
    static TSFTPPacketField U64(quint64 Value) { return {PutInt64(Value), true}; }
    static TSFTPPacketField Str(const QByteArray &Text) { return {Text, false}; }
    static TSFTPPacketField Raw(const QByteArray &Bytes) { return {Bytes, true}; }
};

// A whole request: length, type, the id when given (not for SSH_FXP_INIT), the fields.
QByteArray BuildPacket(quint8 Type, const std::vector<TSFTPPacketField> &Fields, bool IncludeRequestID,
                       quint32 RequestID);

// The rest of a packet from the position as a run of strings; stops where a string would overrun.
QStringList ParsePacketStrings(const QByteArray &Packet, int Position);

void ParseFileAttributes(TSFTPFileAttributes &Attributes, const QByteArray &Packet, int &Position);
QByteArray BuildAttributesString(TSFTPFileAttributes &Attributes);
QByteArray BuildBlankAttributesString(bool Folder);

// The file_type from the mode word's type bits, else from the long name's first letter.
quint8 FileTypeOf(quint32 Permissions, quint32 ValidFlags, const QByteArray &LongName, quint8 Current);

// Appends the entries of a NAME body to the list; answers how many were added.
int ParseFileNamePacket(TSFTPFileList &List, const QByteArray &Body, bool WithAttributes);

// The status code of a STATUS body.
quint32 GetStatus(const QByteArray &Body);
// False for a reply that is no STATUS, true for SSH_FX_OK; any other code raises the message
// followed by "\r\n" and each text of the reply.
bool CheckStatus(quint8 Type, const QByteArray &Body, const QString &Message);

} // namespace Simplesftp
