// Decrypts one large .MO_ and many .JP_ through FileDecryptor::decrypt, copies the same inputs
// with cp in the same run, and prints both throughputs, their ratio and the decryptor's peak
// resident memory.
#include "benchsupport.h"
#include "filedecryptor.h"

#include "testencryptor.h"
#include "testkeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {
using BenchSupport::emptyFolder;
using BenchSupport::kMiB;
using BenchSupport::out;

const QString kPassword = QStringLiteral("bench");

// An encrypted input for key 0, written in chunks so that making the inputs does not raise this
// process's peak memory.
bool writeInput(const QString& path, qint64 plainSize, quint32 seed)
{
    return TestEncryptor::writeLarge(path, plainSize, TestEncryptor::forKeys({ TestKeys::key(0) }, seed));
}

void syncDisks()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

double copyWithCp(const QStringList& inputs, const QString& folder)
{
    emptyFolder(folder);
    syncDisks();
    QElapsedTimer timer;
    timer.start();
    const int status = QProcess::execute(QStringLiteral("cp"), QStringList(inputs) << folder + QLatin1Char('/'));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return status == 0 ? seconds : -1.0;
}

double decryptBatch(FileDecryptor& decryptor, const QStringList& inputs, const QString& folder)
{
    emptyFolder(folder);
    syncDisks();
    QList<QUrl> urls;
    for (const QString& input : inputs)
        urls << QUrl::fromLocalFile(input);
    QEventLoop loop;
    bool started = false;
    const QMetaObject::Connection connection = QObject::connect(&decryptor, &FileDecryptor::isDecryptingChanged, &loop, [&] {
        if (decryptor.isDecrypting())
            started = true;
        else if (started)
            loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    decryptor.decrypt(urls, QUrl::fromLocalFile(folder));
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    const QList<FileDecryptor::ResultCode> codes = decryptor.decryptionMessages();
    const bool allDecrypted = codes.size() == inputs.size()
                              && std::all_of(codes.begin(), codes.end(), [](FileDecryptor::ResultCode code) {
                                     return code == FileDecryptor::ResultCode::success;
                                 });
    return allDecrypted ? seconds : -1.0;
}

// Peak resident memory since the last reset, in KiB (Linux).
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

struct Figures
{
    double cpSeconds = -1;
    double decryptSeconds = -1;
};

// Best of the rounds for each side, cp and decryption taking turns.
Figures measure(FileDecryptor& decryptor, const QStringList& inputs, const QString& folder, int rounds)
{
    Figures best;
    for (int round = 0; round < rounds; ++round) {
        const double cp = copyWithCp(inputs, folder);
        const double decrypt = decryptBatch(decryptor, inputs, folder);
        if (cp < 0 || decrypt < 0)
            return {};
        best.cpSeconds = best.cpSeconds < 0 ? cp : std::min(best.cpSeconds, cp);
        best.decryptSeconds = best.decryptSeconds < 0 ? decrypt : std::min(best.decryptSeconds, decrypt);
    }
    emptyFolder(folder);
    return best;
}

bool report(const QString& label, const Figures& figures, qint64 bytes, double goal)
{
    if (figures.cpSeconds <= 0 || figures.decryptSeconds <= 0) {
        out() << label << ": failed\n";
        return false;
    }
    const double mib = double(bytes) / double(kMiB);
    const double cpRate = mib / figures.cpSeconds;
    const double decryptRate = mib / figures.decryptSeconds;
    const double ratio = decryptRate / cpRate;
    out() << QStringLiteral("%1: cp %2 MiB/s, decrypt %3 MiB/s, ratio %4 (goal >= %5)%6\n")
                 .arg(label)
                 .arg(cpRate, 0, 'f', 1)
                 .arg(decryptRate, 0, 'f', 1)
                 .arg(ratio, 0, 'f', 2)
                 .arg(goal, 0, 'f', 2)
                 .arg(ratio >= goal ? QString() : QStringLiteral("  MISSED"));
    out().flush();
    return ratio >= goal;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Decryption throughput against cp"));
    parser.addHelpOption();
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Folder for inputs and outputs (about 4.5 GiB free)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption largeOption(QStringLiteral("large-mib"), QStringLiteral("Size of the large file in MiB."),
                                         QStringLiteral("MiB"), QStringLiteral("1024"));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Number of small files."),
                                         QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption smallOption(QStringLiteral("small-mib"), QStringLiteral("Size of each small file in MiB."),
                                         QStringLiteral("MiB"), QStringLiteral("8"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds per measurement."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({ workOption, largeOption, countOption, smallOption, roundsOption });
    parser.process(app);

    const QString base = parser.isSet(workOption) ? parser.value(workOption) : QDir::tempPath();
    QTemporaryDir work(base + QStringLiteral("/vaultrix-bench-XXXXXX"));
    if (!work.isValid()) {
        out() << "cannot create a folder in " << base << "\n";
        return 2;
    }
    const qint64 largeSize = parser.value(largeOption).toLongLong() * kMiB;
    const int count = parser.value(countOption).toInt();
    const qint64 smallSize = parser.value(smallOption).toLongLong() * kMiB;
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    QDir().mkpath(work.filePath(QStringLiteral("in")));
    const QString outFolder = work.filePath(QStringLiteral("out"));
    const QString large = work.filePath(QStringLiteral("in/FLIGHT.MO_"));
    QStringList smalls;
    out() << "making inputs in " << work.path() << "\n";
    out().flush();
    if (!writeInput(large, largeSize - TestEncryptor::kTrailerSize, 1))
        return 2;
    for (int i = 0; i < count; ++i) {
        smalls << work.filePath(QStringLiteral("in/IMG_%1.JP_").arg(i, 4, 10, QLatin1Char('0')));
        if (!writeInput(smalls.last(), smallSize - TestEncryptor::kTrailerSize, quint32(100 + i)))
            return 2;
    }

    FileDecryptor decryptor;
    if (decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword) != 1)
        return 2;
    // The warm-up brings the inputs into the page cache for both sides alike.
    copyWithCp({ large }, outFolder);
    resetPeakResident();
    const qint64 baseline = peakResidentKiB();

    bool met = report(QStringLiteral("large file (%1 MiB .MO_)").arg(largeSize / kMiB),
                      measure(decryptor, { large }, outFolder, rounds), largeSize, 0.9);
    met = report(QStringLiteral("many files (%1 x %2 MiB .JP_)").arg(count).arg(smallSize / kMiB),
                 measure(decryptor, smalls, outFolder, rounds), smallSize * count, 0.8)
          && met;
    const qint64 peak = peakResidentKiB();
    const bool memoryMet = peak >= 0 && peak < 64 * 1024;
    out() << QStringLiteral("decryptor peak resident memory: %1 MiB (goal < 64 MiB; %2 MiB before the runs)%3\n")
                 .arg(double(peak) / 1024.0, 0, 'f', 1)
                 .arg(double(baseline) / 1024.0, 0, 'f', 1)
                 .arg(memoryMet ? QString() : QStringLiteral("  MISSED"));
    return met && memoryMet ? 0 : 1;
}
