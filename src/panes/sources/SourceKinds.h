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

struct TKVSourceKinds
{
    TKVAdapterMode Mode;
    TKVSourceKind Kind;
    TKVViewMode View;
};

// The kind of source and the view mode that go with an adapter mode; a mode outside the known
// ones counts as none (a local view without a source).
constexpr TKVSourceKinds KVSourceKindsOf(TKVAdapterMode Mode)
{
    switch (Mode) {
    case amFileSystem:
        return {amFileSystem, skDisk, vmLocal};
    case amShell:
        return {amShell, skDisk, vmLocal};
    case amFTP:
        return {amFTP, skRemote, vmRemote};
    case amArchive:
        return {amArchive, skArchive, vmArchive};
    default:
        return {amNone, skDisk, vmLocal};
    }
}
