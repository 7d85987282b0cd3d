#pragma once
// Shared widget helpers that use the language lookup: the clipboard, folder pickers, path
// completion, and copying between images. The pure text and number helpers live in
// shell/KVTextUtils.h; the text lookup in core/KVLangManager.h.

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace Korvabine {
void CopyTextToClipboard(const QString &Text);
// A folder picker titled SELECT_FOLDER, opening at Start when it exists and kept inside Root when
// Root is an existing folder. Returns the chosen path, empty when cancelled; DisplayName receives
// the chosen folder's display name.
QString SHSelectFolder(QWidget *Owner, const QString &Start = QString(), QString *DisplayName = nullptr,
                       const QString &Root = QString());
// The same picker titled NETWORK, opening at Start or at the network mount folders.
QString SHSelectNetworkFolder(QWidget *Owner, const QString &Start = QString(),
                              QString *DisplayName = nullptr);
// Path completion for an edit box (IsEdit) or an editable combo box.
void EnableSHAutoComplete(QWidget *Window, bool IsEdit);
// Input-method conversion modes have no counterpart on the Linux desktop: does nothing.
void ImeChangeMode(QWidget *Window, int Mode);
// Copies a rectangle with its alpha from Source to Target, clipped to both images; a Target
// without an alpha channel gets one.
void CopyPNGImage(const QImage &Source, int SX, int SY, int Width, int Height, QImage &Target, int TX,
                  int TY);

// The folders offered for network locations: mounts of the desktop's virtual file systems and
// the usual mount points, those that exist.
QStringList KVNetworkMountFolders();
} // namespace Korvabine
