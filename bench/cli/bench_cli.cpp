// Times `vaultrix-cli decrypt` against `cp` on the same inputs: one large video and many photos.
// Both run as child processes from a warm page cache after a sync, best of several rounds; the
// peak resident memory of each comes from the small peakrss launcher. Prints throughput, ratios
// and memory, and exits with 1 when a goal is missed.
//
// Run it through scripts/bench.sh. It gives itself and the tool a throwaway home, so the key pair
// it generates never reaches the user's store.

#include "benchsupport.h"
#include "keys/keystore.h"
#include "media/mediafile.h"
#include "testencryptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QTextStream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// Sets up a throwaway key store and encrypted inputs, then compares copying those inputs with
// decrypting them. main builds two cases, and runChild turns each command into a Measure of time,
// peak memory and exit status. In every round cp, the tool with its default jobs and the tool with
// one job run in turn. The fastest time and highest memory per tool carry over to the goals. The
// order of setup matters: the environment is redirected first, then the key pair is made, then the
// inputs are encrypted for it, since the children inherit that environment and need that key.
extern char** environ;

namespace {
using BenchSupport::emptyFolder;
using BenchSupport::kMiB;
using BenchSupport::out;

const char kKeyName[] = "bench";
const char kPassword[] = "Bench2024password";

struct Measure
{
    double seconds = 0;
    qint64 peakKiB = 0;
    // Stays -1 unless a complete report was read. main accepts only 0, so the zero seconds of a
    // failed run never become a best time.
    int status = -1;
};

// Runs the program through the peakrss launcher, standard input from inputFile (or /dev/null),
// its output discarded; the launcher reports the peak resident memory and the exit status.
Measure runChild(const QString& launcher, const QStringList& arguments, const QString& inputFile,
                 const QString& reportFile)
{
    // Owns the argument bytes that argv points into, so it is filled completely before pointers
    // are taken and must outlive the spawn.
    std::vector<QByteArray> storage{ QFile::encodeName(launcher) };
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray input = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);
    const QByteArray report = QFile::encodeName(reportFile);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    // Standard output becomes the report file, truncated so that an earlier run's report can't be
    // read as this one's. Standard error is still inherited.
    posix_spawn_file_actions_addopen(&actions, 1, report.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    Measure measure;
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    // posix_spawn doesn't search PATH, so launcher must be a path. It returns 0 on success and an
    // error number otherwise.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            // Taken before the report is parsed, so parsing isn't timed. The launcher's own start
            // is included, for cp and the tool alike.
            measure.seconds = double(timer.nsecsElapsed()) / 1e9;
            QFile file(reportFile);
            if (file.open(QIODevice::ReadOnly)) {
                // A report of "14336 0" gives a peak of 14336 KiB (14 MiB) and status 0; any other
                // number of fields leaves status at -1.
                const QList<QByteArray> fields = file.readAll().simplified().split(' ');
                if (fields.size() == 2) {
                    measure.peakKiB = fields.at(0).toLongLong();
                    measure.status = fields.at(1).toInt();
                }
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return measure;
}

struct Case
{
    QString title;
    QStringList inputs;
    QString folder; // what the command line tool is pointed at
    qint64 bytes = 0;
    // Lowest accepted ratio of the tool's throughput to cp's.
    double cpGoal = 0;
};

} // namespace

// Returns 2 for bad arguments, and 1 for a failed setup or run as well as for a missed goal.
int main(int argc, char** argv)
{
    // Read before the application exists: the home below must be in place before anything
    // opens a settings store.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The value is the argument after the first occurrence of name; a name in last place gets the
    // fallback. Text that isn't a number converts to 0, which the check below rejects, while
    // rounds is raised to 1.
    auto option = [&arguments](const QString& name, const QString& fallback) {
        const int at = int(arguments.indexOf(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const QString cli = option("--cli", QString());
    const qint64 largeMiB = option("--large-mib", "1024").toLongLong();
    const int fileCount = option("--count", "200").toInt();
    const qint64 fileMiB = option("--small-mib", "8").toLongLong();
    const int rounds = qMax(1, option("--rounds", "5").toInt());
    if (cli.isEmpty() || largeMiB < 1 || fileCount < 1 || fileMiB < 1) {
        QTextStream(stderr) << "usage: bench_cli --cli PATH [--work DIR] [--large-mib N] [--count N] [--small-mib N] [--rounds N]\n";
        return 2;
    }
    const QString workOption = option("--work", QString());
    // Removes the folder with everything in it when main returns, early returns included. A
    // relative --work is made absolute because HOME and the other variables will point inside it.
    QTemporaryDir scratch(workOption.isEmpty() ? QDir::tempPath() + "/vaultrix-bench-cli-XXXXXX"
                                               : QDir(workOption).absoluteFilePath("vaultrix-bench-cli-XXXXXX"));
    if (!scratch.isValid()) {
        QTextStream(stderr) << "bench_cli: cannot make a work folder\n";
        return 1;
    }
    const QString work = scratch.path();
    // The key pair goes into a throwaway home that vaultrix-cli inherits: never the user's store.
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString path = work + "/home/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        // Changes this process's environment, which runChild hands to its children through
        // environ.
        qputenv(name, QFile::encodeName(path));
    }
    QCoreApplication app(argc, argv);
    const QString launcher = QCoreApplication::applicationDirPath() + "/peakrss";

    // homePath() follows the HOME set above, so this lies in the scratch folder; the public key is
    // read from here below.
    QDir().mkpath(QDir::homePath() + "/Documents");
    {
        KeyStore keys;
        if (!keys.contains(kKeyName) && keys.generate(kKeyName, kPassword) != 1) {
            QTextStream(stderr) << "bench_cli: cannot generate the key pair\n";
            return 1;
        }
    }
    QFile pemFile(QDir::homePath() + "/Documents/" + kKeyName + ".PEM");
    if (!pemFile.open(QIODevice::ReadOnly))
        return 1;
    const MediaFile::PublicKey key = MediaFile::readPublicKey(pemFile.readAll());
    if (!key)
        return 1;

    const QString passwordFile = work + "/password";
    {
        // The scope closes the file, so the password is written out before a child reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kPassword) + "\n") < 0)
            return 1;
    }

    out() << "Making inputs in " << work << " ...\n";
    out().flush();
    Case large{ QStringLiteral("large file (%1 MiB .MO_)").arg(largeMiB), {}, work + "/large", 0, 0.9 };
    Case many{ QStringLiteral("many files (%1 x %2 MiB .JP_)").arg(fileCount).arg(fileMiB), {}, work + "/many", 0, 0.8 };
    QDir().mkpath(large.folder);
    QDir().mkpath(many.folder);
    large.inputs << large.folder + "/VID_0001.MO_";
    for (int i = 0; i < fileCount; ++i)
        many.inputs << many.folder + QStringLiteral("/IMG_%1.JP_").arg(i + 1, 4, 10, QLatin1Char('0'));
    // Pointers, so that the byte totals reach large and many themselves; the measuring loop copies
    // them afterwards.
    for (Case* c : { &large, &many }) {
        const qint64 plainSize = (c == &large ? largeMiB : fileMiB) * kMiB;
        for (int i = 0; i < c->inputs.size(); ++i) {
            if (!TestEncryptor::writeLarge(c->inputs.at(i), plainSize, TestEncryptor::forKeys({ key.get() }, quint32(i + 1))))
                return 1;
            // Counts whole files: 200 photos of 8 MiB give 1600 MiB plus 200 trailers.
            c->bytes += plainSize + TestEncryptor::kTrailerSize;
        }
    }

    const QString cpOut = work + "/out-cp";
    const QString cliOut = work + "/out-cli";
    const QString report = work + "/peakrss.txt";
    out() << "\nvaultrix-cli decrypt against cp, best of " << rounds << " rounds, warm cache\n";
    bool allMet = true;
    for (const Case& c : { large, many }) {
        // One read of everything first, so that neither tool pays for the disk alone.
        emptyFolder(cpOut);
        // The result is ignored, as this run only warms the cache.
        runChild(launcher, QStringList{ "cp" } + c.inputs + QStringList{ cpOut }, QString(), report);

        double bestCp = 1e30;
        double bestCli = 1e30;
        double bestSerial = 1e30;
        qint64 peakCli = 0;
        qint64 peakCp = 0;
        for (int round = 0; round < rounds; ++round) {
            const QStringList decrypt{ cli, "decrypt", "--key", kKeyName,
                                       "--out", cliOut, "--password-file", passwordFile };
            Measure runs[3];
            emptyFolder(cpOut);
            ::sync();
            runs[0] = runChild(launcher, QStringList{ "cp" } + c.inputs + QStringList{ cpOut }, QString(), report);
            emptyFolder(cliOut);
            ::sync();
            // cp gets the file names and the tool the folder, which holds just those files, so
            // both handle the same inputs.
            runs[1] = runChild(launcher, decrypt + QStringList{ c.folder }, QString(), report);
            emptyFolder(cliOut);
            ::sync();
            runs[2] = runChild(launcher, decrypt + QStringList{ "--jobs", "1", c.folder }, QString(), report);
            for (const Measure& run : runs) {
                // Checked before the times are merged; one failed run ends the whole benchmark.
                if (run.status != 0) {
                    QTextStream(stderr) << "bench_cli: a run failed with status " << run.status << "\n";
                    return 1;
                }
            }
            bestCp = qMin(bestCp, runs[0].seconds);
            bestCli = qMin(bestCli, runs[1].seconds);
            bestSerial = qMin(bestSerial, runs[2].seconds);
            peakCp = qMax(peakCp, runs[0].peakKiB);
            // The memory goal covers both tool runs, so the larger peak counts and is printed in
            // both tool rows.
            peakCli = qMax(peakCli, qMax(runs[1].peakKiB, runs[2].peakKiB));
        }
        const double mib = double(c.bytes) / double(kMiB);
        const double cpRate = mib / bestCp;
        const double cliRate = mib / bestCli;
        const double serialRate = mib / bestSerial;
        // The size cancels out, leaving bestCp / bestCli: 1.0 s for cp against 1.2 s for the tool
        // gives 0.83, enough for the 0.8 goal but not for 0.9.
        const double ratio = cliRate / cpRate;
        const double peakMiB = double(peakCli) / 1024.0;
        // The --jobs 1 speed is only printed, not judged. A peak of exactly 64 MiB misses the
        // goal.
        const bool met = ratio >= c.cpGoal && peakMiB < 64.0;
        allMet = allMet && met;
        auto row = [](const char* tool, double rate, qint64 peakKiB, double baseline) {
            return QStringLiteral("    %1 %2 MiB/s  ratio %3  peak RSS %4 MiB\n")
                .arg(QString::fromLatin1(tool).leftJustified(24))
                .arg(rate, 6, 'f', 0)
                .arg(rate / baseline, 4, 'f', 2)
                .arg(double(peakKiB) / 1024.0, 5, 'f', 1);
        };
        out() << "  " << c.title << "\n"
              << row("cp", cpRate, peakCp, cpRate)
              << row("vaultrix-cli decrypt", cliRate, peakCli, cpRate)
              << row("vaultrix-cli --jobs 1", serialRate, peakCli, cpRate)
              << QStringLiteral("    goals: ratio >= %1, peak RSS < 64 MiB: %2\n").arg(c.cpGoal, 0, 'f', 1).arg(met ? "met" : "NOT met");
    }
    out() << (allMet ? "All goals met.\n" : "Some goals not met.\n");
    return allMet ? 0 : 1;
}
