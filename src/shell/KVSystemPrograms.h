#pragma once
// The desktop's own programs that stand in for the system's control panel and its list of
// installed programs: the settings program and the software centre, found on the search path.

#include <QString>
#include <QStringList>

enum TKVSystemProgram { spSettings, spSoftware };

// The full path of the program, empty when none is installed. The one that belongs to a desktop
// named in Desktops ($XDG_CURRENT_DESKTOP, lower-case) wins; otherwise the first found in the order
// GNOME, KDE, Xfce. SearchPath empty: $PATH.
QString KVFindSystemProgram(TKVSystemProgram Which, const QStringList &Desktops,
                            const QStringList &SearchPath = QStringList());
