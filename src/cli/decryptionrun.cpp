/*
 * Decrypts a list of files on worker threads while the calling thread reports the outcomes in list
 * order. Output paths are worked out first and inputs with the same path are chained; a worker
 * takes a whole chain at a time from an atomic counter. Outcomes and their done flags are shared
 * under one mutex, and a condition variable wakes the caller, which waits for each index in turn.
 * The inputs, paths and chains are not changed once the workers run, so they are read without the
 * lock.
 */
#include "cli/decryptionrun.h"

#include "cli/quoting.h"
#include "mediafile.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// The key is borrowed: nothing in this class frees it, so it must outlive the object and its runs.
DecryptionRun::DecryptionRun(EVP_PKEY* key, const QString& keyName, const QString& saveFolder)
    : m_key(key)
    , m_keyName(keyName)
    , m_saveFolder(saveFolder)
    , m_identifier(MediaFile::keyIdentifier(key)) // once per run: it depends only on the key
{
}

int DecryptionRun::defaultJobs()
{
    // Sixteen cores give 4 workers and two give 2; the lower bound keeps the result at 1 or more.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

QList<QList<int>> DecryptionRun::chains(const QList<std::optional<QString>>& outputPaths)
{
    // groupOf maps an output path to its position in groups. The paths a, b, none, a give the
    // groups {0, 3} and {1}.
    QList<QList<int>> groups;
    QHash<QString, qsizetype> groupOf;
    for (int i = 0; i < outputPaths.size(); ++i) {
        if (!outputPaths.at(i))
            continue;
        const auto found = groupOf.constFind(*outputPaths.at(i));
        if (found != groupOf.constEnd()) {
            groups[found.value()].append(i);
        } else {
            groupOf.insert(*outputPaths.at(i), groups.size());
            groups.append(QList<int>{ i });
        }
    }
    return groups;
}

// Runs on several threads at once, so it may only read the members.
DecryptionRun::Outcome DecryptionRun::decryptOne(const QString& input, const QString& outputPath) const
{
    Outcome outcome;
    outcome.outputPath = outputPath;
    // Whatever goes wrong in one file is that file's failure; the run goes on.
    try {
        outcome.code = MediaFile::decryptFileTo(input, outputPath, m_key, m_identifier);
        switch (outcome.code) {
        case ResultCode::success:
            outcome.detail = QStringLiteral("written to ") + outputPath;
            break;
        case ResultCode::fileFormatError: {
            const QFileInfo info(input);
            // The length is given as the reason only for a regular file; for a folder or a missing
            // file the size would say nothing.
            if (info.isFile() && info.size() < MediaFile::kMinimumFileSize)
                outcome.detail = QStringLiteral("too short for an encrypted media file (%1 bytes)").arg(info.size());
            else
                outcome.detail = QStringLiteral("cannot be read");
            break;
        }
        case ResultCode::KeyError: {
            // Only a failure is looked into again, to tell a file for other keys from a bad slot.
            const auto carried = MediaFile::readSlotIdentifiers(input);
            // If the slots cannot be read this time, the file is not called one for other keys and
            // the more general text is used.
            if (carried && std::find(carried->begin(), carried->end(), m_identifier) == carried->end())
                outcome.detail = QStringLiteral("not encrypted for key pair ") + quoted(m_keyName);
            else
                outcome.detail = QStringLiteral("its key slot for ") + quoted(m_keyName)
                    + QStringLiteral(" cannot be unwrapped or the head cannot be decrypted");
            break;
        }
        case ResultCode::FileSaveError:
            outcome.detail = QStringLiteral("cannot write ") + outputPath;
            break;
        }
    } catch (const std::bad_alloc&) {
        outcome.code = ResultCode::FileSaveError;
        outcome.detail = QStringLiteral("out of memory");
    } catch (...) {
        // The handler must catch everything: an exception that leaves a thread's function ends the
        // whole program.
        outcome.code = ResultCode::FileSaveError;
        outcome.detail = QStringLiteral("unexpected failure");
    }
    return outcome;
}

void DecryptionRun::run(const QStringList& inputs, int jobs, const std::function<void(int)>& next,
                        const std::function<void(int, const Outcome&)>& finished) const
{
    const int count = int(inputs.size());
    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    std::vector<char> done(size_t(count), 0);
    QList<std::optional<QString>> outputPaths;
    for (int i = 0; i < count; ++i) {
        outputPaths.append(MediaFile::outputPathFor(inputs.at(i), m_saveFolder));
        if (!outputPaths.last()) {
            // The outcome keeps its default code, fileFormatError, and an empty output path. It is
            // marked done here, before any thread exists, so no lock is needed.
            outcomes[size_t(i)].detail = QStringLiteral("unsupported suffix ") + quoted(QFileInfo(inputs.at(i)).suffix());
            done[size_t(i)] = 1;
        }
    }
    const QList<QList<int>> groups = chains(outputPaths);

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<qsizetype> nextGroup{ 0 };
    auto work = [&] {
        // The atomic increment gives each chain to exactly one worker; a worker that draws a
        // number past the end stops.
        for (qsizetype g = nextGroup++; g < groups.size(); g = nextGroup++) {
            for (const int i : groups.at(g)) {
                // The lock is taken only after the decryption, otherwise the files would run one
                // at a time.
                Outcome outcome = decryptOne(inputs.at(i), *outputPaths.at(i));
                const std::lock_guard<std::mutex> lock(mutex);
                outcomes[size_t(i)] = std::move(outcome);
                done[size_t(i)] = 1;
                changed.notify_all();
            }
        }
    };

    std::vector<std::thread> workers;
    // More threads than chains would have nothing to do: four jobs and two chains start two. With
    // no chains the result is 0.
    const qsizetype wanted = std::min<qsizetype>(std::max(jobs, 1), groups.size());
    try {
        while (qsizetype(workers.size()) < wanted)
            workers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked for only make the run slower.
    }
    if (workers.empty())
        work(); // no thread could start: decrypt everything here, then report

    for (int i = 0; i < count; ++i) {
        next(i);
        Outcome outcome;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition is tested before waiting, so an outcome stored earlier is not missed,
            // and again after each wake-up.
            changed.wait(lock, [&] { return done[size_t(i)] != 0; });
            // Copied out so that finished runs without the lock and the workers can go on storing
            // outcomes.
            outcome = outcomes[size_t(i)];
        }
        finished(i, outcome);
    }
    // The workers use this function's locals by reference, and destroying a thread that was not
    // joined would end the program.
    for (std::thread& worker : workers)
        worker.join();
}
