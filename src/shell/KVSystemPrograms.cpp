/*
 * Picks the settings program or the software centre from two fixed tables. Each candidate is
 * looked up on the search path in table order; the first one whose desktop is named in Desktops
 * wins, otherwise the first one found is kept.
 */
#include "shell/KVSystemPrograms.h"

#include <QStandardPaths>

namespace {

struct TKVDesktopProgram
{
    const char *Name;
    const char *Desktop; // as $XDG_CURRENT_DESKTOP names it, lower-case
};

const TKVDesktopProgram SettingsPrograms[] = {
    {"gnome-control-center", "gnome"},
    {"systemsettings", "kde"},
    {"xfce4-settings-manager", "xfce"},
};
const TKVDesktopProgram SoftwarePrograms[] = {
    {"gnome-software", "gnome"},
    {"plasma-discover", "kde"},
};

template <size_t N>
QString FindProgram(const TKVDesktopProgram (&Programs)[N], const QStringList &Desktops,
                    const QStringList &SearchPath)
{
    QString first;
    for (const TKVDesktopProgram &p : Programs) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(p.Name), SearchPath);
        if (path.isEmpty()) continue;
        // With Desktops {"kde"} and both gnome-control-center and systemsettings installed, the
        // GNOME path is only remembered as the fallback, and the call returns systemsettings.
        if (Desktops.contains(QLatin1String(p.Desktop))) return path;
        if (first.isEmpty()) first = path;
    }
    return first;
}

} // namespace

QString KVFindSystemProgram(TKVSystemProgram Which, const QStringList &Desktops,
                            const QStringList &SearchPath)
{
    return Which == spSettings ? FindProgram(SettingsPrograms, Desktops, SearchPath)
                               : FindProgram(SoftwarePrograms, Desktops, SearchPath);
}
