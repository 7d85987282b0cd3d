#pragma once
// The three numberings of a pane's file source: the adapter's mode (what the pane switches to),
// the source's own kind (what each source says it is) and the pane's view mode (what the bars and
// colours follow). They differ in values and stay apart; KVSourceKindsOf maps between them.

enum class TKVAdapterMode : int {
    amNone = 0,
    amFileSystem = 1,
    amShell = 2, // defined, never selected
    amFTP = 3,
    amArchive = 4,
};
using enum TKVAdapterMode;

// TKVFileListEnumerator::Kind.
enum class TKVSourceKind : int {
    skDisk = 0, // also the shell placeholder
    skRemote = 2,
    skArchive = 3,
};
using enum TKVSourceKind;

enum class TKVViewMode : int {
    vmLocal = 0,
    vmArchive = 1,
    vmRemote = 2,
};
using enum TKVViewMode;

// What a pane's file source can do. Commands ask this rather than which kind of source it is;
// the view mode remains for what really differs between kinds (how a copy travels, how a path
// reads, what an entry's text shows).
struct TKVSourceCaps
{
    bool LocalFiles = false; // its entries are files of this machine: opened, dragged, handed to tools
    bool Rename = false;     // entries are renamed in place
    bool MakeFolder = false;
    bool Attributes = false; // attributes or permissions can be changed
    bool Comments = false;   // descriptions kept beside the files are read and written
    bool Trash = false;      // deleting can go to the trash
    bool Watch = false;      // changes made elsewhere are noticed
};

// clang-format off
constexpr TKVSourceCaps KVLocalCaps   {.LocalFiles = true, .Rename = true, .MakeFolder = true, .Attributes = true,
                                       .Comments = true, .Trash = true, .Watch = true};
constexpr TKVSourceCaps KVRemoteCaps  {.Rename = true, .MakeFolder = true, .Attributes = true};
constexpr TKVSourceCaps KVArchiveCaps {};
// clang-format on

struct TKVSourceKinds
{
    TKVAdapterMode Mode;
    TKVSourceKind Kind;
    TKVViewMode View;
    TKVSourceCaps Caps;
};

// The kind of source, the view mode and what the source can do that go with an adapter mode; a
// mode outside the known ones counts as none (a local view without a source).
constexpr TKVSourceKinds KVSourceKindsOf(TKVAdapterMode Mode)
{
    switch (Mode) {
    case amFileSystem:
        return {amFileSystem, skDisk, vmLocal, KVLocalCaps};
    case amShell:
        return {amShell, skDisk, vmLocal, KVLocalCaps};
    case amFTP:
        return {amFTP, skRemote, vmRemote, KVRemoteCaps};
    case amArchive:
        return {amArchive, skArchive, vmArchive, KVArchiveCaps};
    default:
        return {amNone, skDisk, vmLocal, KVLocalCaps};
    }
}
