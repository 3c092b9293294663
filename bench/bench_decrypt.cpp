// Decryption throughput and memory of both programs against cp, on the same inputs in one run:
// one large video, many photos, and very many small photos. The desktop path is
// FileDecryptor::decrypt in this process; the command line tool and cp run as child processes
// through the small peakrss launcher, which reports their peak resident memory. Every run starts
// from a warm page cache after a sync, best of several rounds, the tools taking turns. Both
// programs flush their outputs to the storage device before they report success, so the goals
// are measured against cp followed by `sync -f` of the output's file system; plain cp is shown
// beside it.
//
// Run it through scripts/bench.sh. It gives itself and the tool a throwaway home, so the key pair
// it generates never reaches the user's store. Exits with 1 when a goal is missed.
#include "benchsupport.h"
#include "crypto/pemkeys.h"
#include "filedecryptor.h"
#include "keys/keystore.h"
#include "testencryptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace {
using BenchSupport::emptyFolder;
using BenchSupport::kMiB;
using BenchSupport::makeInputs;
using BenchSupport::out;
using BenchSupport::secondsSince;

const char kKeyName[] = "bench";
const char kPassword[] = "Bench2024password";

struct Run
{
    double seconds = -1; // negative: the run failed
    qint64 peakKiB = 0;
};

// Runs the program through the peakrss launcher, standard input from inputFile (or /dev/null),
// its output discarded; the launcher reports the peak resident memory and the exit status.
Run runChild(const QString& launcher, const QStringList& arguments, const QString& inputFile, const QString& reportFile)
{
    std::vector<QByteArray> storage{ QFile::encodeName(launcher) };
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray input = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);
    const QByteArray report = QFile::encodeName(reportFile);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, report.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            const double seconds = secondsSince(timer);
            QFile file(reportFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> fields = file.readAll().simplified().split(' ');
                if (fields.size() == 2 && fields.at(1).toInt() == 0) {
                    run.seconds = seconds;
                    run.peakKiB = fields.at(0).toLongLong();
                }
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Peak resident memory of this process since the last reset, in KiB (Linux).
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The desktop path: the batch through FileDecryptor, as the Decrypt view starts it.
Run decryptInProcess(FileDecryptor& decryptor, const QStringList& inputs, const QString& folder)
{
    QList<QUrl> urls;
    for (const QString& input : inputs)
        urls << QUrl::fromLocalFile(input);
    QEventLoop loop;
    bool started = false;
    const QMetaObject::Connection connection
        = QObject::connect(&decryptor, &FileDecryptor::isDecryptingChanged, &loop, [&] {
              if (decryptor.isDecrypting())
                  started = true;
              else if (started)
                  loop.quit();
          });
    resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    decryptor.decrypt(urls, QUrl::fromLocalFile(folder));
    loop.exec();
    Run run;
    run.seconds = secondsSince(timer);
    run.peakKiB = peakResidentKiB();
    QObject::disconnect(connection);
    const QList<FileDecryptor::ResultCode> codes = decryptor.decryptionMessages();
    if (codes.size() != inputs.size()
        || !std::all_of(codes.begin(), codes.end(), [](FileDecryptor::ResultCode code) {
               return code == FileDecryptor::ResultCode::success;
           })) {
        run.seconds = -1;
    }
    return run;
}

struct Case
{
    QString title;
    QString folder; // what the command line tool is pointed at
    QStringList inputs;
    qint64 bytes = 0;
    double goal = 0; // throughput against cp, for both programs
};

struct Best
{
    double seconds = 1e30;
    qint64 peakKiB = 0;
    bool failed = false;

    void add(const Run& run)
    {
        failed = failed || run.seconds < 0;
        seconds = std::min(seconds, run.seconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Read before the application exists: the home below must be in place before anything
    // opens a settings store.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    auto option = [&arguments](const QString& name, const QString& fallback) {
        const int at = int(arguments.indexOf(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const QString cli = option("--cli", QString());
    const qint64 largeMiB = option("--large-mib", "1024").toLongLong();
    const int rounds = qMax(1, option("--rounds", "5").toInt());
    if (cli.isEmpty() || largeMiB < 1) {
        QTextStream(stderr) << "usage: vaultrix_bench --cli PATH [--work DIR] [--large-mib N] [--rounds N] [--keep]\n";
        return 2;
    }
    const QString workOption = option("--work", QString());
    QTemporaryDir scratch(workOption.isEmpty() ? QDir::tempPath() + "/vaultrix-bench-XXXXXX"
                                               : QDir(workOption).absoluteFilePath("vaultrix-bench-XXXXXX"));
    if (!scratch.isValid()) {
        QTextStream(stderr) << "vaultrix_bench: cannot make a work folder\n";
        return 1;
    }
    const QString work = scratch.path();
    // For profiling one tool by hand afterwards: the inputs, key store and password file stay.
    scratch.setAutoRemove(!arguments.contains("--keep"));
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString path = work + "/home/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    QCoreApplication app(argc, argv);
    const QString launcher = QCoreApplication::applicationDirPath() + "/peakrss";

    QDir().mkpath(QDir::homePath() + "/Documents");
    QString privatePem;
    Crypto::PublicKey key;
    {
        Keys::KeyStore keys;
        if (!keys.contains(kKeyName) && keys.generate(kKeyName, kPassword) != 1) {
            QTextStream(stderr) << "vaultrix_bench: cannot generate the key pair\n";
            return 1;
        }
        privatePem = keys.privateKey(kKeyName);
        key = Crypto::readPublicKey(keys.publicKey(kKeyName).toUtf8());
    }
    if (!key)
        return 1;
    const QString passwordFile = work + "/password";
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kPassword) + "\n") < 0)
            return 1;
    }

    out() << "Making inputs in " << work << " ...\n";
    out().flush();
    std::vector<Case> cases{
        { QStringLiteral("1 x %1 MiB .MO_").arg(largeMiB), work + "/large", {}, 0, 0.95 },
        { QStringLiteral("200 x 8 MiB .JP_"), work + "/many", {}, 0, 1.5 },
        { QStringLiteral("2000 x 100 KiB .JP_"), work + "/small", {}, 0, 0.9 },
    };
    const struct
    {
        int count;
        qint64 size;
        const char* pattern;
    } shapes[] = { { 1, largeMiB * kMiB, "/VID_%1.MO_" }, { 200, 8 * kMiB, "/IMG_%1.JP_" }, { 2000, 100 * 1024, "/IMG_%1.JP_" } };
    for (size_t c = 0; c < cases.size(); ++c) {
        QDir().mkpath(cases[c].folder);
        cases[c].inputs = makeInputs(cases[c].folder + QString::fromLatin1(shapes[c].pattern), shapes[c].count, 1,
                                     shapes[c].size, key.get(), quint32(c * 10000 + 1));
        if (cases[c].inputs.isEmpty())
            return 1;
        cases[c].bytes = shapes[c].count * shapes[c].size;
    }

    FileDecryptor decryptor;
    if (decryptor.decryptPrivateKey(privatePem, QString::fromLatin1(kPassword)) != 1)
        return 1;

    const QString cpOut = work + "/out-cp";
    const QString desktopOut = work + "/out-desktop";
    const QString cliOut = work + "/out-cli";
    const QString report = work + "/peakrss.txt";
    out() << "\nDecryption against cp on the same inputs, best of " << rounds << " rounds, warm cache\n";
    bool allMet = true;
    for (const Case& c : cases) {
        // One read of everything first, so that no tool pays for the disk alone.
        emptyFolder(cpOut);
        runChild(launcher, QStringList{ "cp" } + c.inputs + QStringList{ cpOut }, QString(), report);

        Best cp, cpSync, hash, desktop, tool, serial, unreported;
        // From a file: with a terminal at hand the tool would ask on the terminal.
        const QStringList decrypt{ cli, "decrypt", "--key", kKeyName, "--out", cliOut, "--password-file", passwordFile };
        for (int round = 0; round < rounds; ++round) {
            emptyFolder(cpOut);
            ::sync();
            cp.add(runChild(launcher, QStringList{ "cp" } + c.inputs + QStringList{ cpOut }, QString(), report));
            emptyFolder(cpOut);
            ::sync();
            {
                QElapsedTimer timer;
                timer.start();
                Run copied = runChild(launcher, QStringList{ "cp" } + c.inputs + QStringList{ cpOut }, QString(), report);
                const Run synced = runChild(launcher, { "sync", "-f", cpOut }, QString(), report);
                copied.seconds = copied.seconds < 0 || synced.seconds < 0 ? -1 : secondsSince(timer);
                cpSync.add(copied);
            }
            // What taking each output's SHA-256 while it is written costs at least: the digests alone.
            hash.add(runChild(launcher, QStringList{ "openssl", "dgst", "-sha256" } + c.inputs, QString(), report));
            emptyFolder(desktopOut);
            ::sync();
            desktop.add(decryptInProcess(decryptor, c.inputs, desktopOut));
            emptyFolder(cliOut);
            ::sync();
            tool.add(runChild(launcher, decrypt + QStringList{ c.folder }, QString(), report));
            emptyFolder(cliOut);
            ::sync();
            serial.add(runChild(launcher, decrypt + QStringList{ "--jobs", "1", c.folder }, QString(), report));
            emptyFolder(cliOut);
            ::sync();
            unreported.add(runChild(launcher, decrypt + QStringList{ "--no-report", c.folder }, QString(), report));
        }
        for (const QString& folder : { cpOut, desktopOut, cliOut })
            emptyFolder(folder);
        if (cp.failed || cpSync.failed || hash.failed || desktop.failed || tool.failed || serial.failed || unreported.failed) {
            QTextStream(stderr) << "vaultrix_bench: a run of " << c.title << " failed\n";
            return 1;
        }
        const double mib = double(c.bytes) / double(kMiB);
        const double cpRate = mib / cp.seconds;
        const double syncedRate = mib / cpSync.seconds;
        auto row = [&](const char* label, const Best& best, double memoryGoalMiB, bool rated) {
            const double rate = mib / best.seconds;
            const double peakMiB = double(best.peakKiB) / 1024.0;
            const bool met = (!rated || rate / syncedRate >= c.goal) && (memoryGoalMiB <= 0 || peakMiB <= memoryGoalMiB);
            allMet = allMet && met;
            return QStringLiteral("    %1 %2 MiB/s  ratio %3 (to cp alone %4)  peak RSS %5 MiB%6\n")
                .arg(QString::fromLatin1(label).leftJustified(30))
                .arg(rate, 7, 'f', 0)
                .arg(rate / syncedRate, 5, 'f', 2)
                .arg(rate / cpRate, 5, 'f', 2)
                .arg(peakMiB, 6, 'f', 1)
                .arg(met ? QString() : QStringLiteral("  MISSED"));
        };
        out() << "  " << c.title << " (goal: ratio to cp + sync -f >= " << c.goal << ")\n"
              << row("cp", cp, 0, false)
              << row("cp + sync -f", cpSync, 0, false)
              << row("openssl dgst -sha256", hash, 0, false)
              << row("desktop FileDecryptor::decrypt", desktop, 64, true)
              << row("vaultrix-cli decrypt", tool, 16, true)
              << row("vaultrix-cli --jobs 1", serial, 16, false)
              << row("vaultrix-cli --no-report", unreported, 16, true);
        out().flush();
    }
    out() << "Memory goals: the desktop decryption <= 64 MiB, vaultrix-cli <= 16 MiB. "
          << (allMet ? "All goals met.\n" : "Some goals missed.\n");
    return allMet ? 0 : 1;
}
