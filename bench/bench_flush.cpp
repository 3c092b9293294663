// What flushing the outputs to the storage device costs: the batch engine with and without its
// flush, against cp alone and cp followed by `sync -f` on the output's file system, on one large
// video, many photos and very many small photos. Best of several rounds from a warm page cache,
// each run starting with an empty output folder and nothing left to write back.
#include "benchsupport.h"
#include "media/decryptionbatch.h"

#include "testencryptor.h"
#include "testkeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {
using BenchSupport::emptyFolder;
using BenchSupport::kMiB;
using BenchSupport::makeInputs;
using BenchSupport::out;
using BenchSupport::secondsSince;

struct Shape
{
    QString title;
    int count;
    qint64 fileSize;
    QString suffix;
};

void syncAll()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

// Seconds, or -1 when the run failed.
double timed(const std::function<bool()>& run)
{
    QElapsedTimer timer;
    timer.start();
    return run() ? secondsSince(timer) : -1.0;
}

bool copy(const QStringList& inputs, const QString& folder, bool flush)
{
    // Many names at once, as a shell glob would hand them over.
    for (qsizetype at = 0; at < inputs.size(); at += 500) {
        if (QProcess::execute(QStringLiteral("cp"), inputs.mid(at, 500) << folder + QLatin1Char('/')) != 0)
            return false;
    }
    return !flush || QProcess::execute(QStringLiteral("sync"), { QStringLiteral("-f"), folder }) == 0;
}

bool decrypt(const QStringList& inputs, const QString& folder, bool flush)
{
    Media::DecryptionBatch batch(TestKeys::key(0), QStringLiteral("bench"), folder);
    batch.setJobs(Media::DecryptionBatch::defaultJobs());
    if (!flush)
        batch.setFlush([](const QStringList&) { return QHash<QString, QString>(); });
    bool allDecrypted = true;
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int, const Media::FileResult& result, bool) {
        allDecrypted = allDecrypted && result.code == Media::ResultCode::success;
    };
    batch.run(inputs, callbacks);
    return allDecrypted;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The cost of flushing decrypted outputs, against cp and sync"));
    parser.addHelpOption();
    const QCommandLineOption workOption(QStringLiteral("work"),
                                        QStringLiteral("Folder for inputs and outputs (about 6 GiB free)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds per measurement."),
                                          QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({ workOption, roundsOption });
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const QString base = parser.isSet(workOption) ? parser.value(workOption) : QDir::tempPath();
    QTemporaryDir work(base + QStringLiteral("/vaultrix-bench-flush-XXXXXX"));
    if (!work.isValid()) {
        out() << "cannot create a folder in " << base << "\n";
        return 2;
    }

    const QList<Shape> shapes{
        { QStringLiteral("1 x 1 GiB .MO_"), 1, 1024 * kMiB, QStringLiteral("MO_") },
        { QStringLiteral("200 x 8 MiB .JP_"), 200, 8 * kMiB, QStringLiteral("JP_") },
        { QStringLiteral("2000 x 100 KiB .JP_"), 2000, 100 * 1024, QStringLiteral("JP_") },
    };
    const QString outFolder = work.filePath(QStringLiteral("out"));
    out() << "inputs and outputs in " << work.path() << ", best of " << rounds << " rounds\n\n";
    out() << "| Run | cp | cp + sync -f | decrypt, no flush | decrypt, flushed | decrypt / cp | flushed / (cp + sync) |\n";
    out() << "|---|---|---|---|---|---|---|\n";
    out().flush();
    int shapeNumber = 0;
    for (const Shape& shape : shapes) {
        const QString folder = work.filePath(QStringLiteral("in%1").arg(shapeNumber++));
        QDir().mkpath(folder);
        const QStringList inputs = makeInputs(folder + QStringLiteral("/F%1.") + shape.suffix, shape.count, 0,
                                              shape.fileSize, TestKeys::key(0), 1);
        if (inputs.isEmpty())
            return 2;
        // cp, cp + sync, decrypt, decrypt + flush: best seconds of each, taking turns.
        double best[4] = { -1, -1, -1, -1 };
        for (int round = 0; round < rounds; ++round) {
            for (int kind = 0; kind < 4; ++kind) {
                emptyFolder(outFolder);
                syncAll(); // nothing of an earlier run left to write back
                const bool flush = kind % 2 == 1;
                const double seconds = timed([&] {
                    return kind < 2 ? copy(inputs, outFolder, flush) : decrypt(inputs, outFolder, flush);
                });
                if (seconds < 0) {
                    out() << shape.title << ": run failed\n";
                    return 1;
                }
                best[kind] = best[kind] < 0 ? seconds : std::min(best[kind], seconds);
            }
        }
        emptyFolder(outFolder);
        const double mib = double(shape.count) * double(shape.fileSize) / double(kMiB);
        const auto rate = [mib](double seconds) { return QStringLiteral("%1 MiB/s").arg(mib / seconds, 0, 'f', 0); };
        out() << "| " << shape.title << " | " << rate(best[0]) << " | " << rate(best[1]) << " | " << rate(best[2])
              << " | " << rate(best[3]) << " | " << QString::number(best[0] / best[2], 'f', 2) << " | "
              << QString::number(best[1] / best[3], 'f', 2) << " |\n";
        out().flush();
        QDir(folder).removeRecursively();
    }
    return 0;
}
