#pragma once

#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/outputplan.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Media {

// The one batch engine of both programs: decrypts a list of inputs, several files at once, and
// hands each outcome back on the calling thread in list order. Under the default output rules
// inputs that share an output path are decrypted one after the other in list order, so the
// later one replaces the earlier; other rules make the later one a conflict and never replace a
// file that has an output's name, before the run or from another program during it. While
// files are written, the RSA work of the next ones runs beside them on every core. What was written, and what is
// skipped as written before, reaches the storage device before its outcome is reported: a file
// whose data could not be flushed is reported as FileSaveError instead, and its output removed
// if this run wrote it. A run first removes the temporary files that a killed run left in its
// output folders. The steps of a run are in batchrun.h.
class DecryptionBatch
{
public:
    // One input and where it goes.
    struct Job
    {
        QString input;                     // the path read
        std::optional<QString> outputPath; // none: the suffix is not supported
        // Index into keys(); kNoStoredKey when no stored pair's identifier is in its slots.
        int key = 0;
        // How reasons name the input when input is another path to it; empty: input itself.
        QString label;
        // Found by settle: the input's size, and the slot of its key as read from the file, which
        // the run unwraps without reading the file again. Without it the run reads the slot.
        qint64 size = 0;
        std::optional<KeySlot> keySlot = std::nullopt;
    };
    static constexpr int kNoStoredKey = -1;

    // What settle found: the plan, and how many of the jobs each key is to decrypt.
    struct Settled
    {
        QList<PlannedOutput> plan;
        QList<int> jobsPerKey;
    };

    // How the outcomes of a run add up, for its summary.
    struct Tally
    {
        int decrypted = 0;
        int failed = 0;
        int skipped = 0;
        int notStarted = 0;
        void add(const FileResult& result, bool started);
    };

    // Replaces the per-file step (tests): input, output path, key.
    using FileProcedure = std::function<FileResult(const QString&, const QString&, const DecryptionKey&)>;
    // Flushes the file systems of these output folders; maps each folder whose file system
    // could not be flushed to the reason.
    using FlushProcedure = std::function<QHash<QString, QString>(const QStringList& folders)>;

    struct Callbacks
    {
        // File index is the next to be reported; hasOutput is false for an unsupported suffix.
        std::function<void(int index, bool hasOutput)> next;
        // Its outcome. started is false for a file left out because the batch was stopped.
        std::function<void(int index, const FileResult& result, bool started)> finished;
        // How far the file about to be reported has been read, in bytes of its input (of total),
        // every few tens of MiB while it is copied.
        std::function<void(int index, qint64 done, qint64 total)> bytes;
        // How many files are done with (written, failed or settled without writing), whether
        // flushed yet or not; whenever the figure grows. Outcomes come only after the flush.
        std::function<void(int count)> written;
        // Just before the files put in place are flushed to the storage device, which may take
        // a while; count is how many files the flush covers.
        std::function<void(int count)> flushing;
    };

    // key may be null: every supported file then fails with KeyError. keyName words the reasons.
    DecryptionBatch(EVP_PKEY* key, const QString& keyName, const QString& saveFolder);
    // No key and no save folder: for runs of jobs, with setKeys.
    DecryptionBatch();

    // The keys jobs refer to by index, replacing the one given at construction; each key's
    // identifier is computed here once.
    void setKeys(const QList<DecryptionKey>& keys);
    void setOutputRules(const OutputRules& rules);
    // Whether a missing folder of an output path is created, right before its first file is put
    // in place; the run removes again those it created and left empty.
    void setCreateFolders(bool create);
    // Whether each output's SHA-256 is taken while it is written, for a run report
    // (FileResult::sha256).
    void setHashOutputs(bool hash);

    // How many files are decrypted at once; 1 processes them strictly one after another.
    void setJobs(int jobs);
    // A replaced per-file step writes no output of the engine's, so nothing is flushed after it.
    void setProcedure(FileProcedure procedure);
    // Replaces the flush of the output file systems (tests).
    void setFlush(FlushProcedure flush);
    // Once the flag is set no further file is started; files under way stop at their next piece
    // and fail, leaving nothing behind.
    void setStopFlag(std::shared_ptr<const std::atomic_bool> stop);
    // Once this flag is set no further file is started either, but files under way run to their
    // end: what a user's Cancel asks for.
    void setCancelFlag(std::shared_ptr<const std::atomic_bool> cancel);

    // The job of a file the user knows as path, read through openPath (path itself or another
    // path to it), written to saveFolder or, when subfolder is given, to that folder below it.
    static Job jobFor(const QString& path, const QString& openPath, const QString& saveFolder,
                      const QString& subfolder = QString());
    // The jobs of the files a search found; with mirrorFolders each goes to the folder below
    // saveFolder that mirrors where it was found.
    static QList<Job> jobsFor(const QList<MediaFinder::Found>& files, const QString& saveFolder, bool mirrorFolders);

    // Each input goes to the save folder under its output name, with the first key.
    void run(const QStringList& inputs, const Callbacks& callbacks) const;
    // What the output rules make of the jobs; looks at existing outputs, writes nothing.
    QList<PlannedOutput> plan(const QList<Job>& jobs) const;
    // Settles a run before it starts, for a caller that has to know which keys it needs: the
    // plan, then in one pass over the inputs the size of each and, for each one to be written,
    // its key and that key's slot, its key slots being read this once. The key is only for every
    // job or else the first of the keys (given by identifier, in the order of setKeys) that one of
    // its slots names; kNoStoredKey when none does.
    Settled settle(QList<Job>& jobs, const QList<QByteArray>& identifiers, int only = kNoStoredKey) const;
    void run(const QList<Job>& jobs, const Callbacks& callbacks) const;
    // Runs a plan made before, so that what was settled (which inputs need a key) still holds.
    void run(const QList<Job>& jobs, const QList<PlannedOutput>& plan, const Callbacks& callbacks) const;

    // Indices of the inputs grouped by output path (ignoring letter case on Windows), each group
    // in list order, groups ordered by their first input; inputs without an output path are left out.
    static QList<QList<int>> chains(const QList<std::optional<QString>>& outputPaths);

    // One job per processor core, at most eight: more readers than that only contend for the card
    // or disk. The RSA unwrapping, which bounds small files, runs on every core whatever the jobs.
    static int defaultJobs();

private:
    friend class BatchRun;

    QList<DecryptionKey> m_keys;
    QString m_saveFolder;
    OutputRules m_rules;
    bool m_createFolders = false;
    bool m_hashOutputs = false;
    int m_jobs = 1;
    FileProcedure m_procedure;
    FlushProcedure m_flush;
    std::shared_ptr<const std::atomic_bool> m_stop;
    std::shared_ptr<const std::atomic_bool> m_cancel;
};

} // namespace Media
