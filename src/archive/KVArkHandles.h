#pragma once
// Owning handles of the compression library's reader and writer objects.

#include "archive/KVArkLib.h"

#include <archive.h>
#include <cerrno>
#include <memory>

namespace KVArk {

struct TReaderFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct TWriterFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using TReader = std::unique_ptr<archive, TReaderFree>;
using TWriter = std::unique_ptr<archive, TWriterFree>;

// The error code of a failed write: a full disk is told apart.
inline int WriteFailureCode(archive *a)
{
    return archive_errno(a) == ENOSPC ? aeDiskIsFull : aeWriteFailed;
}

} // namespace KVArk
