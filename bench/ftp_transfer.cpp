// Upload and download of one large file over loopback FTP, and a listing of a folder of 10,000
// entries, through our FTP client and remote source and through curl, against the same pyftpdlib
// server in the same run. The listing's aim is the same work as curl -X MLSD (the machine listing our
// source asks for), our listing and curl's taking turns.
//
//   ftp_transfer [--mb 500] [--runs 3] [--entries 10000]

#include "../tests/remote/support/PyFTPServer.h"
#include "BenchCommon.h"
#include "panes/filelist/KVFileList.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Korvabine;

namespace {

double Seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The machine is shared: the figures go with the load they were taken under.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 500;
    int runs = 3;
    int entries = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--mb")
            megabytes = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--entries")
            entries = args[i + 1].toInt();
    }

    const QString loadBefore = KVBench::LoadAverage();
    QTemporaryDir dir;
    TPyFTPServer server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "could not start pyftpdlib: %s\n", qPrintable(server.Error()));
        return 1;
    }
    const int port = server.Port();
    const QString root = server.Root();
    QDir().mkpath(root + "/many");
    const QString local = dir.filePath("source.bin");
    {
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (qint64 i = 0; i < megabytes; ++i) {
            rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
    for (int i = 0; i < entries; ++i) {
        QFile f(root + QString("/many/entry_%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) return 1;
    }
    const QByteArray sourceDigest = KVBench::Digest(local);
    const double bytes = double(megabytes) * (1 << 20);

    const QString url = QString("ftp://user:secret@127.0.0.1:%1/").arg(port);

    // Where our client and our remote source connect (the two name the user field apart).
    auto toServer = [&](auto &Peer) {
        Peer.Host = "127.0.0.1";
        Peer.Port = port;
        Peer.Password = "secret";
        Peer.Passive = true;
    };
    auto connected = [&](TKVFTPClient &client) {
        toServer(client);
        client.Username = "user";
        client.Connect();
    };
    auto ours = [&](bool upload, const QString &remote, const QString &localName) {
        QElapsedTimer t;
        t.start();
        TKVFTPClient client;
        connected(client);
        if (upload)
            client.Put(localName, remote, false);
        else
            client.Get(remote, localName, true, false);
        client.Disconnect();
        return bytes / (1 << 20) / Seconds(t);
    };
    auto curl = [&](bool upload, const QString &remote, const QString &localName) {
        QElapsedTimer t;
        t.start();
        const int rc = upload ? QProcess::execute("curl", {"-s", "-S", "-T", localName, url + remote})
                              : QProcess::execute("curl", {"-s", "-S", "-o", localName, url + remote});
        const double mbs = bytes / (1 << 20) / Seconds(t);
        return rc == 0 ? mbs : 0.0;
    };
    auto ourList = [&]() {
        QElapsedTimer t;
        t.start();
        TKVFTPEnumerator source;
        toServer(source);
        source.UserName = "user";
        source.Connect();
        source.SetPath("/many");
        Kvfilelistview::TKVFileList list;
        source.GetList(&list);
        list.Sort(true);
        source.Disconnect();
        const double ms = Seconds(t) * 1000;
        return list.Count() == entries + 1 ? ms : -1.0;
    };
    // The client alone: log in, fetch the machine listing's lines, log out; no parsing, no list. What
    // is left of ourList's time above this is ours; this part is mostly the server's.
    auto ourRawList = [&]() {
        QElapsedTimer t;
        t.start();
        TKVFTPClient client;
        toServer(client);
        client.Username = "user";
        client.Connect();
        const int lines = int(client.List("/many", true).size());
        client.Disconnect();
        const double ms = Seconds(t) * 1000;
        return lines >= entries ? ms : -1.0;
    };
    // Names only (--list-only, the aim's reference), the full listing with sizes and times (LIST), or
    // the machine listing our source asks for (MLSD): the server's work differs by a factor of ten.
    enum class TCurlList { Names, Full, Machine };
    auto curlList = [&](TCurlList Kind) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start("curl", Kind == TCurlList::Names  ? QStringList{"-s", "-S", "--list-only", url + "many/"}
                        : Kind == TCurlList::Full ? QStringList{"-s", "-S", url + "many/"}
                                                  : QStringList{"-s", "-S", "-X", "MLSD", url + "many/"});
        p.waitForFinished(60000);
        const int lines = int(p.readAllStandardOutput().count('\n'));
        const double ms = Seconds(t) * 1000;
        return p.exitCode() == 0 && lines >= entries ? ms : -1.0;
    };

    std::vector<double> ourUp, ourDown, refUp, refDown, ourLs, ourRaw, refLs, refFull, refMachine;
    bool intact = true;
    try {
        for (int r = 0; r < runs; ++r) {
            KVBench::TakeTurns(
                r, [&] { ourUp.push_back(ours(true, "up_ours.bin", local)); },
                [&] { refUp.push_back(curl(true, "up_curl.bin", local)); });
            KVBench::TakeTurns(
                r, [&] { ourDown.push_back(ours(false, "up_ours.bin", dir.filePath("down_ours.bin"))); },
                [&] { refDown.push_back(curl(false, "up_curl.bin", dir.filePath("down_curl.bin"))); });
            refLs.push_back(curlList(TCurlList::Names));
            refFull.push_back(curlList(TCurlList::Full));
            KVBench::TakeTurns(
                r, [&] { ourLs.push_back(ourList()); },
                [&] { refMachine.push_back(curlList(TCurlList::Machine)); });
            ourRaw.push_back(ourRawList());
            std::printf(
                "run %d: upload ours %.1f MB/s, curl %.1f MB/s; download ours %.1f MB/s, curl %.1f MB/s; "
                "listing ours %.1f ms (client alone %.1f ms), curl names %.1f ms, full %.1f ms, MLSD %.1f "
                "ms; load %s\n",
                r + 1, ourUp.back(), refUp.back(), ourDown.back(), refDown.back(), ourLs.back(),
                ourRaw.back(), refLs.back(), refFull.back(), refMachine.back(),
                qPrintable(KVBench::LoadAverage()));
            std::fflush(stdout);
        }
        intact = KVBench::Digest(root + "/up_ours.bin") == sourceDigest &&
                 KVBench::Digest(dir.filePath("down_ours.bin")) == sourceDigest;
    } catch (const EKVFTPError &e) {
        std::fprintf(stderr, "transfer failed: %s\n", e.what());
        return 1;
    }

    std::printf("\nftp_transfer: %lld MB over loopback, %d entries listed, %d runs, median of runs\n",
                megabytes, entries, runs);
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", qPrintable(loadBefore),
                qPrintable(KVBench::LoadAverage()));
    std::printf("%-10s %12s %12s %8s\n", "", "ours", "curl", "ratio");
    const double up = KVBench::Median(ourUp), refU = KVBench::Median(refUp), down = KVBench::Median(ourDown),
                 refD = KVBench::Median(refDown);
    const double ls = KVBench::Median(ourLs), refL = KVBench::Median(refLs);
    const double refM = KVBench::Median(refMachine);
    std::printf(
        "%-10s %10.1f ms %10.1f ms %8.2f (the aim: time, lower is better; curl -X MLSD, the same work)\n",
        "listing", ls, refM, refM > 0 ? ls / refM : 0);
    std::printf("%-10s %9.1f MB/s %7.1f MB/s %8.2f (throughput, higher is better)\n", "upload", up, refU,
                refU > 0 ? up / refU : 0);
    std::printf("%-10s %9.1f MB/s %7.1f MB/s %8.2f (throughput, higher is better)\n", "download", down, refD,
                refD > 0 ? down / refD : 0);
    std::printf("%-10s %10.1f ms %10.1f ms %8.2f (time, lower is better; curl --list-only)\n", "listing", ls,
                refL, refL > 0 ? ls / refL : 0);
    const double refF = KVBench::Median(refFull);
    std::printf("%-10s %10.1f ms %10.1f ms %8.2f (time, lower is better; curl full listing)\n", "listing", ls,
                refF, refF > 0 ? ls / refF : 0);
    const double raw = KVBench::Median(ourRaw);
    std::printf("%-10s %10.1f ms %10.1f ms %8.2f (our client's MLSD lines alone against curl -X MLSD)\n",
                "listing", raw, refM, refM > 0 ? raw / refM : 0);
    std::printf("content check: %s\n", intact ? "identical" : "DIFFERENT");
    return intact ? 0 : 1;
}
