// Copies onto an exFAT stick served by its user-space driver (exfat-fuse over an image file, in a
// mount namespace of this program's own; needs root): 2,000 small files and one 500 MB file,
// through the file job next to cp -a followed by a sync of the stick, and, when given, the same
// benchmark built from another version of the program, in the same run. Every side is a process
// of its own started for each run: the job runs in "copy_stick --job SOURCE FOLDER".
// Usage: copy_stick [work folder] [turns] [the other version's copy_stick] [its name]

#include "BenchCommon.h"
#include "BenchJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <vector>

using namespace Korvabine;

namespace {

QString sbin(const QString &Name)
{
    for (const QString &dir :
         {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")})
        if (QFile::exists(dir + u'/' + Name)) return dir + u'/' + Name;
    return Name;
}

// The stick: an image of Size bytes formatted exFAT, on a loop device, mounted by exfat-fuse.
struct TStick
{
    QString Device, Mount;
    bool Plug(const QString &Image, const QString &At, qint64 Size)
    {
        QFile image(Image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(Size)) return false;
        image.close();
        if (!KVBench::Tool(sbin("mkfs.exfat"), {Image})) return false;
        QProcess losetup;
        losetup.start(sbin("losetup"), {"-f", "--show", Image});
        if (!losetup.waitForFinished() || losetup.exitCode() != 0) return false;
        Device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        QDir().mkpath(At);
        if (!KVBench::Tool(sbin("mount.exfat-fuse"), {Device, At})) return false;
        Mount = At;
        return true;
    }
    ~TStick()
    {
        if (!Mount.isEmpty()) KVBench::Tool("umount", {Mount});
        if (!Device.isEmpty()) KVBench::Tool(sbin("losetup"), {"-d", Device});
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == "--job")
        return KVBench::RunJob(otCopy, {args.at(2)}, args.at(3)) ? 0 : 1;
    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;
    const QString other = args.size() > 3 ? args.at(3) : QString();
    const QByteArray otherName = args.size() > 4 ? args.at(4).toLocal8Bit() : QByteArray("other build");
    // The stick's mount stays in this program and the processes it starts.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("a mount namespace of its own (root needed)");
        return 1;
    }
    QTemporaryDir work(base + "/kv-stick-bench-XXXXXX");
    if (!work.isValid()) return 1;
    const QString w = work.path();
    KVBench::WriteTree(w + "/photos", 2000, 100, 10000);
    KVBench::WriteBigFile(w + "/clip.bin", 500LL * 1024 * 1024);
    TStick stick;
    if (!stick.Plug(w + "/stick.img", w + "/stick", 1536LL * 1024 * 1024)) {
        std::fprintf(stderr, "cannot set up the exFAT stick (mkfs.exfat, losetup, exfat-fuse)\n");
        return 1;
    }
    std::printf("exFAT stick through exfat-fuse at %s, %d turns, load %s\n", qPrintable(stick.Mount), runs,
                qPrintable(KVBench::LoadAverage()));
    const QString self = QCoreApplication::applicationFilePath();
    for (const auto &[title, name] : {std::pair{"2,000 files of 10,000 bytes -> exFAT stick", "photos"},
                                      std::pair{"500 MB file -> exFAT stick", "clip.bin"}}) {
        const QString source = w + u'/' + name, copy = stick.Mount + u'/' + name;
        std::vector<KVBench::TSide> sides{{"ours",
                                           [&] {
                                               return KVBench::Tool(self, {"--job", source, stick.Mount});
                                           }},
                                          {"cp -a; sync", [&] {
                                               return KVBench::Tool("cp",
                                                                    {"-a", source, stick.Mount + "/"}) &&
                                                      KVBench::Tool("sync", {"-f", copy});
                                           }}};
        if (!other.isEmpty())
            sides.push_back({otherName.constData(), [&] {
                                 return KVBench::Tool(other, {"--job", source, stick.Mount});
                             }});
        if (!KVBench::Compare(
                title, runs, [] {}, sides,
                [&] {
                    KVBench::Tool("rm", {"-rf", copy});
                }))
            return 1;
    }
    return 0;
}
