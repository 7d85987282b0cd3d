// Upload and download of one large file over loopback SSH, through our SFTP client and through
// OpenSSH's sftp in batch mode, against the same server in the same run, our runs and sftp's taking
// turns. The servers: OpenSSH's own sshd (started as the tests start it; needs root) and the small
// libssh test server.
//
//   sftp_transfer [--mb 500] [--runs 3] [--inflight N] [--server openssh|libssh|both]

#include "../tests/remote/support/OpenSSHTestServer.h"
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

// The machine is shared: the figures go with the load they were taken under.
struct TServer
{
    QString Name;
    QString Port;
    QString User;
    QString Password;
    QString Home;
};

struct TFigures
{
    std::vector<double> OurUp, OurDown, RefUp, RefDown;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 500;
    int runs = 3;
    int inFlight = -1;
    QString which = "both";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--mb")
            megabytes = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--inflight")
            inFlight = args[i + 1].toInt();
        else if (args[i] == "--server")
            which = args[i + 1];
    }
    const QString loadBefore = KVBench::LoadAverage();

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

    std::vector<TServer> servers;
    TOpenSSHTestServer openssh;
    if (which != "libssh") {
        openssh.StartDir = home;
        openssh.AuthorizedKeyFile = keyFile + ".pub";
        if (openssh.Start())
            servers.push_back({"OpenSSH sshd", QString::number(openssh.Port()),
                               QString::fromLatin1(openssh.User), QString::fromLatin1(openssh.Password),
                               home});
        else
            std::fprintf(stderr, "OpenSSH sshd left out: %s\n", qPrintable(openssh.Error()));
    }
    TSSHTestServer libssh;
    if (which != "openssh") {
        libssh.StartDir = QFile::encodeName(home);
        libssh.AuthorizedKeyFile = QFile::encodeName(keyFile + ".pub");
        if (libssh.Start())
            servers.push_back({"libssh test server", QString::number(libssh.Port()),
                               QString::fromLatin1(libssh.User), QString::fromLatin1(libssh.Password), home});
        else
            std::fprintf(stderr, "could not start the libssh test server\n");
    }
    if (servers.empty()) return 1;

    TAcceptAll asker;
    auto ours = [&](const TServer &server, bool upload, const QString &remoteName, const QString &localName) {
        TSimpleSFTP client;
        client.KnownHostsFile = dir.filePath("known_hosts_" + server.Port);
        client.Asker = &asker;
        if (inFlight > 0) client.RequestsInFlight = inFlight;
        QElapsedTimer t;
        t.start();
        client.Connect("127.0.0.1", server.Port, server.User, server.Password);
        const QByteArray remote = QFile::encodeName(server.Home + "/" + remoteName);
        if (upload)
            client.PutFile(localName, remote, false, true, false, 0);
        else
            client.GetFile(remote, localName, false, true, false, 0);
        client.Disconnect();
        return bytes / (1 << 20) / (double(t.nsecsElapsed()) / 1e9);
    };
    auto sftp = [&](const TServer &server, bool upload, const QString &remoteName, const QString &localName) {
        const QString batch = dir.filePath("batch");
        QFile b(batch);
        b.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QString remote = server.Home + "/" + remoteName;
        b.write((upload ? "put " + local + " " + remote : "get " + remote + " " + localName).toUtf8() + "\n");
        b.close();
        QElapsedTimer t;
        t.start();
        const int rc =
            QProcess::execute("sftp", {"-q", "-b", batch, "-P", server.Port, "-i", keyFile, "-o",
                                       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                                       "BatchMode=yes", "-o", "LogLevel=ERROR", server.User + "@127.0.0.1"});
        const double mbs = bytes / (1 << 20) / (double(t.nsecsElapsed()) / 1e9);
        return rc == 0 ? mbs : 0.0;
    };

    std::vector<TFigures> figures(servers.size());
    bool intact = true;
    try {
        for (int r = 0; r < runs; ++r) {
            for (size_t k = 0; k < servers.size(); ++k) {
                const TServer &server = servers[k];
                TFigures &f = figures[k];
                KVBench::TakeTurns(
                    r, [&] { f.OurUp.push_back(ours(server, true, "up_ours.bin", local)); },
                    [&] { f.RefUp.push_back(sftp(server, true, "up_sftp.bin", local)); });
                KVBench::TakeTurns(
                    r,
                    [&] {
                        f.OurDown.push_back(
                            ours(server, false, "up_ours.bin", dir.filePath("down_ours.bin")));
                    },
                    [&] {
                        f.RefDown.push_back(
                            sftp(server, false, "up_sftp.bin", dir.filePath("down_sftp.bin")));
                    });
                std::printf(
                    "run %d, %s: upload ours %.1f MB/s, sftp %.1f MB/s (%.2f); download ours %.1f MB/s, "
                    "sftp %.1f MB/s (%.2f); load %s\n",
                    r + 1, qPrintable(server.Name), f.OurUp.back(), f.RefUp.back(),
                    f.RefUp.back() > 0 ? f.OurUp.back() / f.RefUp.back() : 0, f.OurDown.back(),
                    f.RefDown.back(), f.RefDown.back() > 0 ? f.OurDown.back() / f.RefDown.back() : 0,
                    qPrintable(KVBench::LoadAverage()));
                std::fflush(stdout);
                intact = intact && KVBench::Digest(home + "/up_ours.bin") == sourceDigest &&
                         KVBench::Digest(dir.filePath("down_ours.bin")) == sourceDigest;
            }
        }
    } catch (const ESFTPError &e) {
        std::fprintf(stderr, "transfer failed: %s\n", e.what());
        return 1;
    }
    openssh.Stop();
    libssh.Stop();

    TSimpleSFTP probe;
    const int depth = inFlight > 0 ? inFlight : probe.RequestsInFlight;
    std::printf("\nsftp_transfer: %lld MB over loopback, %d runs, %d requests in flight, median of runs\n",
                megabytes, runs, depth);
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", qPrintable(loadBefore),
                qPrintable(KVBench::LoadAverage()));
    for (size_t k = 0; k < servers.size(); ++k) {
        const TFigures &f = figures[k];
        auto ratios = [](const std::vector<double> &Ours, const std::vector<double> &Ref) {
            std::vector<double> out;
            for (size_t i = 0; i < Ours.size() && i < Ref.size(); ++i)
                out.push_back(Ref[i] > 0 ? Ours[i] / Ref[i] : 0);
            return out;
        };
        const std::vector<double> upRatios = ratios(f.OurUp, f.RefUp),
                                  downRatios = ratios(f.OurDown, f.RefDown);
        std::printf("\n%s\n%-10s %12s %12s %8s %14s\n", qPrintable(servers[k].Name), "", "ours MB/s",
                    "sftp MB/s", "ratio", "pairs min-max");
        const double up = KVBench::Median(f.OurUp), refU = KVBench::Median(f.RefUp),
                     down = KVBench::Median(f.OurDown), refD = KVBench::Median(f.RefDown);
        std::printf("%-10s %12.1f %12.1f %8.2f %7.2f-%.2f\n", "upload", up, refU, refU > 0 ? up / refU : 0,
                    *std::min_element(upRatios.begin(), upRatios.end()),
                    *std::max_element(upRatios.begin(), upRatios.end()));
        std::printf("%-10s %12.1f %12.1f %8.2f %7.2f-%.2f\n", "download", down, refD,
                    refD > 0 ? down / refD : 0, *std::min_element(downRatios.begin(), downRatios.end()),
                    *std::max_element(downRatios.begin(), downRatios.end()));
    }
    std::printf("content check: %s\n", intact ? "identical" : "DIFFERENT");
    return intact ? 0 : 1;
}
