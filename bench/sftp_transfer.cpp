// Upload and download of one large file over loopback SSH, through our SFTP client and through
// OpenSSH's sftp in batch mode, against the same server in the same run.
//
//   sftp_transfer [--mb 500] [--runs 3] [--inflight N]

#include "../tests/remote/support/SSHTestServer.h"
#include "BenchCommon.h"
#include "core/KVAsker.h"
#include "remote/SimpleSFTP.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Simplesftp;

namespace {

class TAcceptAll : public Korvabine::IKVAsker
{
public:
    Korvabine::TKVAskAnswer Ask(const Korvabine::TKVAskRequest &) override { return {1, QString(), false}; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 500;
    int runs = 3;
    int inFlight = -1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--mb")
            megabytes = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--inflight")
            inFlight = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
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
    const QByteArray sourceDigest = KVBench::Digest(local);
    const double bytes = double(megabytes) * (1 << 20);

    // A key for sftp, whose batch mode cannot type a password.
    const QString keyFile = dir.filePath("id_ed25519");
    if (QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keyFile}) != 0) {
        std::fprintf(stderr, "ssh-keygen failed\n");
        return 1;
    }

    TSSHTestServer server;
    server.StartDir = QFile::encodeName(home);
    server.AuthorizedKeyFile = QFile::encodeName(keyFile + ".pub");
    if (!server.Start()) {
        std::fprintf(stderr, "could not start the SSH server\n");
        return 1;
    }
    const QString port = QString::number(server.Port());

    TAcceptAll asker;
    auto ours = [&](bool upload, const QString &remoteName, const QString &localName) {
        TSimpleSFTP client;
        client.KnownHostsFile = dir.filePath("known_hosts");
        client.Asker = &asker;
        if (inFlight > 0) client.RequestsInFlight = inFlight;
        QElapsedTimer t;
        t.start();
        client.Connect("127.0.0.1", port, QString::fromLatin1(server.User),
                       QString::fromLatin1(server.Password));
        const QByteArray remote = QFile::encodeName(home + "/" + remoteName);
        if (upload)
            client.PutFile(localName, remote, false, true, false, 0);
        else
            client.GetFile(remote, localName, false, true, false, 0);
        client.Disconnect();
        return bytes / (1 << 20) / (double(t.nsecsElapsed()) / 1e9);
    };
    auto sftp = [&](bool upload, const QString &remoteName, const QString &localName) {
        const QString batch = dir.filePath("batch");
        QFile b(batch);
        b.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QString remote = home + "/" + remoteName;
        b.write((upload ? "put " + local + " " + remote : "get " + remote + " " + localName).toUtf8() + "\n");
        b.close();
        QElapsedTimer t;
        t.start();
        const int rc = QProcess::execute(
            "sftp", {"-q", "-b", batch, "-P", port, "-i", keyFile, "-o", "StrictHostKeyChecking=no", "-o",
                     "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                     QString::fromLatin1(server.User) + "@127.0.0.1"});
        const double mbs = bytes / (1 << 20) / (double(t.nsecsElapsed()) / 1e9);
        return rc == 0 ? mbs : 0.0;
    };

    std::vector<double> ourUp, ourDown, refUp, refDown;
    bool intact = true;
    try {
        for (int r = 0; r < runs; ++r) {
            KVBench::TakeTurns(
                r, [&] { ourUp.push_back(ours(true, "up_ours.bin", local)); },
                [&] { refUp.push_back(sftp(true, "up_sftp.bin", local)); });
            KVBench::TakeTurns(
                r, [&] { ourDown.push_back(ours(false, "up_ours.bin", dir.filePath("down_ours.bin"))); },
                [&] { refDown.push_back(sftp(false, "up_sftp.bin", dir.filePath("down_sftp.bin"))); });
            std::printf(
                "run %d: upload ours %.1f MB/s, sftp %.1f MB/s; download ours %.1f MB/s, sftp %.1f MB/s\n",
                r + 1, ourUp.back(), refUp.back(), ourDown.back(), refDown.back());
            std::fflush(stdout);
        }
        intact = KVBench::Digest(home + "/up_ours.bin") == sourceDigest &&
                 KVBench::Digest(dir.filePath("down_ours.bin")) == sourceDigest;
    } catch (const ESFTPError &e) {
        std::fprintf(stderr, "transfer failed: %s\n", e.what());
        return 1;
    }
    server.Stop();

    TSimpleSFTP probe;
    const int depth = inFlight > 0 ? inFlight : probe.RequestsInFlight;
    std::printf("\nsftp_transfer: %lld MB over loopback, %d runs, %d requests in flight, median of runs\n",
                megabytes, runs, depth);
    std::printf("%-10s %12s %12s %8s\n", "", "ours MB/s", "sftp MB/s", "ratio");
    const double up = KVBench::Median(ourUp), refU = KVBench::Median(refUp), down = KVBench::Median(ourDown),
                 refD = KVBench::Median(refDown);
    std::printf("%-10s %12.1f %12.1f %8.2f\n", "upload", up, refU, refU > 0 ? up / refU : 0);
    std::printf("%-10s %12.1f %12.1f %8.2f\n", "download", down, refD, refD > 0 ? down / refD : 0);
    std::printf("content check: %s\n", intact ? "identical" : "DIFFERENT");
    return intact ? 0 : 1;
}
