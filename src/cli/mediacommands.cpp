/*
 * Lists the key slots of encrypted media files and decrypts such files with stored key pairs. Both
 * commands search the operands first and report the ones that gave nothing; inspect then compares
 * slot identifiers with those of the stored pairs and needs no password. In decrypt, the batch
 * settles which files need which pair, openKeys asks for just those passwords, and the batch runs
 * with callbacks that feed the progress bar and the tally. One index, the pair's place in stored
 * order, links identifiers, jobsPerKey and opened keys, so these lists must keep the same length
 * and order.
 */
#include "cli/mediacommands.h"

#include "cli/commandline.h"
#include "cli/commandrunner.h"
#include "cli/output.h"
#include "cli/progressbar.h"
#include "cli/storedpairs.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/decryptionbatch.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"

#include <QDir>
#include <QFileInfo>

#include <numeric>
#include <vector>

namespace MediaCommands {

namespace {

using MediaFile::DecryptionBatch;
using MediaFile::ResultCode;

// Says which operands gave nothing. Before any password is asked, so that a typing error in a
// path costs no prompt and never passes for a finished run.
void reportProblems(const MediaFinder::Result& found)
{
    for (const MediaFinder::Problem& problem : found.problems)
        Output::error(quoted(problem.path) + QStringLiteral(": ") + problem.reason);
}

QString filesText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Asks one password per stored pair that jobsPerKey gives files to, in stored order, and opens
// those pairs into opened (one per stored pair, without a key for the others), kept alive by
// loaded. Ok, or the exit status to end with.
int openKeys(const CommandLine& line, const KeyStore& keys, const QList<int>& jobsPerKey, bool named,
             std::vector<MediaFile::PrivateKey>* loaded, QList<MediaFile::DecryptionKey>* opened)
{
    // The index into pairs is also used for jobsPerKey and keys.entries(), so all three must
    // follow the same order.
    const QList<StoredPair> pairs = storedPairs(keys);
    Terminal::PasswordSource passwords = line.passwordFile().isEmpty() ? Terminal::PasswordSource()
                                                                       : Terminal::PasswordSource(line.passwordFile());
    for (int pair = 0; pair < pairs.size(); ++pair) {
        // Appended before the check for jobs, so that a pair without files still takes its place.
        // With jobs per key of 0, 3 and 0, the list ends with three entries and only the middle
        // one has a key.
        opened->append({ nullptr, QByteArray(), pairs.at(pair).name });
        if (jobsPerKey.at(pair) == 0)
            continue;
        const QString pairName = quoted(pairs.at(pair).name);
        // Damaged key material is the store's fault: no password would open it.
        if (const QString unusable = KeyMaterial::unusableReason(keys.entries().at(pair)); !unusable.isEmpty()) {
            Output::error(QStringLiteral("key pair ") + pairName + QStringLiteral(" is damaged in the store ")
                          + quoted(keys.location()) + QStringLiteral(": ") + unusable);
            return CommandRunner::SomeFailed;
        }
        QString error;
        // Reached only for a pair that has files to open, so a run where everything is skipped
        // never fails over an unreadable password file.
        if (!passwords.open(&error)) {
            Output::error(QStringLiteral("cannot read the password file ") + quoted(line.passwordFile())
                          + QStringLiteral(": ") + error);
            return CommandRunner::UsageError;
        }
        // The count tells the user what a password is worth when the files chose the pair, as in
        // "(opens 3 files)"; a pair named on the command line needs no such hint.
        const QString prompt = named
            ? QStringLiteral("Password for key pair ") + pairName + QStringLiteral(": ")
            : QStringLiteral("Password for key pair ") + pairName + QStringLiteral(" (opens ")
                + filesText(jobsPerKey.at(pair)) + QStringLiteral("): ");
        QByteArray password;
        if (!passwords.read(Output::printable(prompt), &password)) {
            Output::error(QStringLiteral("no password was read"));
            return CommandRunner::UsageError;
        }
        // Refused before the key is tried, so the user reads the actual reason and not that the
        // password is incorrect. The buffer is wiped on this path too, as the wipe further down is
        // not reached.
        if (const QString reason = KeyPassword::unusableReason(password); !reason.isEmpty()) {
            Terminal::wipe(&password);
            Output::error(reason);
            return CommandRunner::UsageError;
        }
        MediaFile::PrivateKey key
            = MediaFile::readEncryptedPrivateKey(keys.entries().at(pair).privateKey.toUtf8(), password);
        Terminal::wipe(&password);
        if (!key) {
            Output::error(QStringLiteral("the password is incorrect for key pair ") + pairName);
            return CommandRunner::UsageError;
        }
        // The list entry only borrows the key, and loaded owns it. The pointer has to be taken
        // before the move on the next line, which hands the ownership over.
        opened->last().key = key.get();
        loaded->push_back(std::move(key));
    }
    return CommandRunner::Ok;
}

} // namespace

int inspect(const CommandLine& line, const KeyStore& keys)
{
    const QList<StoredPair> pairs = storedPairs(keys);
    const MediaFinder::Result found = MediaFinder::search(line.operands());
    reportProblems(found);
    if (found.files.isEmpty())
        return CommandRunner::UsageError;
    // Some files were found, so the run goes on, but an operand that gave nothing still shows in
    // the final status.
    int status = found.problems.isEmpty() ? CommandRunner::Ok : CommandRunner::SomeFailed;
    for (const MediaFinder::Found& file : found.files) {
        const auto identifiers = MediaFile::readSlotIdentifiers(file.openPath);
        if (!identifiers) {
            Output::error(quoted(file.path) + QStringLiteral(" cannot be read or is too short for an encrypted media file"));
            status = CommandRunner::SomeFailed;
            continue;
        }
        Output::line(file.path);
        for (int slot = 0; slot < MediaFile::kSlotCount; ++slot) {
            const QByteArray& identifier = (*identifiers)[size_t(slot)];
            QStringList names;
            for (const StoredPair& pair : pairs) {
                // A pair without an identifier is passed over, so that it can't count as a match.
                // Several pairs may share an identifier, and then all their names follow the slot,
                // joined by commas; a slot that no stored pair matches shows its hex alone.
                if (!pair.identifier.isEmpty() && pair.identifier == identifier)
                    names.append(pair.name);
            }
            QString text = QStringLiteral("  slot ") + QString::number(slot) + QStringLiteral(": ")
                + QString::fromLatin1(identifier.toHex());
            if (!names.isEmpty())
                text += QStringLiteral("  ") + names.join(QStringLiteral(", "));
            Output::line(text);
        }
    }
    return status;
}

int decrypt(const CommandLine& line, const KeyStore& keys)
{
    const QString name = line.keyName();
    // Without a name, kNoStoredKey leaves the choice of pair to the files' slots. That is no
    // error, which is why the check below looks at the name as well as the index.
    const int namedPair = name.isEmpty() ? DecryptionBatch::kNoStoredKey : keys.indexOf(name);
    if (!name.isEmpty() && namedPair < 0)
        return CommandRunner::unknownKey(name);
    const QString outputFolder = QDir::cleanPath(line.outputFolder());
    // Names from the card may be changed to names that can be written, the folder named here
    // never: the outputs would go to a folder beside it that nobody looks in.
    if (!Platform::isExactPath(outputFolder)) {
        Output::error(quoted(outputFolder) + QStringLiteral(" cannot be written to: its name is not valid UTF-8"));
        return CommandRunner::UsageError;
    }
    const QFileInfo outputInfo(outputFolder);
    // A link to nothing does not count as existing, so isSymLink is asked too and such a link is
    // refused here. A path where nothing exists passes, since the batch may create folders.
    if ((outputInfo.exists() || outputInfo.isSymLink()) && !outputInfo.isDir()) {
        Output::error(quoted(outputFolder) + QStringLiteral(" is not a folder"));
        return CommandRunner::UsageError;
    }
    const MediaFinder::Result found = MediaFinder::search(line.operands());
    reportProblems(found);
    if (found.files.isEmpty())
        return CommandRunner::UsageError;
    QList<DecryptionBatch::Job> jobs = DecryptionBatch::jobsFor(found.files, outputFolder, !line.flat());
    DecryptionBatch batch;
    using Rules = MediaFile::OutputRules;
    // Has to be set before settle, which decides by these rules which files are skipped or in
    // conflict.
    batch.setOutputRules({ Rules::SameOutput::LaterIsConflict,
                           line.overwrite() ? Rules::ExistingOutput::Replace : Rules::ExistingOutput::Skip });
    batch.setCreateFolders(true);
    batch.setJobs(line.jobs() > 0 ? line.jobs() : DecryptionBatch::defaultJobs());
    // Before any password: a skipped file or a conflict needs no key. Each file's slots are read here once.
    QList<QByteArray> identifiers;
    for (const StoredPair& pair : storedPairs(keys))
        identifiers.append(pair.identifier);
    // The result holds the plan that run follows later and the number of files per stored pair,
    // which decides the passwords openKeys asks for.
    const DecryptionBatch::Settled settled = batch.settle(jobs, identifiers, namedPair);
    // Must outlive batch.run, because batchKeys holds plain pointers to the keys owned here.
    std::vector<MediaFile::PrivateKey> loaded;
    QList<MediaFile::DecryptionKey> batchKeys;
    const int opened = openKeys(line, keys, settled.jobsPerKey, namedPair >= 0, &loaded, &batchKeys);
    if (opened != CommandRunner::Ok)
        return opened;
    batch.setKeys(batchKeys);
    // From here on Ctrl-C, SIGTERM, SIGHUP or SIGQUIT stops the batch: no further file is started,
    // the running ones fail without leaving anything behind, and the summary still comes.
    const Platform::InterruptGuard interrupts;
    batch.setStopFlag(interrupts.flag());
    ProgressBar progress(int(jobs.size()), !line.verbose());
    // std::accumulate adds up in the type of its start value, so a plain 0 would squeeze the sum
    // into an int, too small from 2 GiB on.
    progress.setTotalBytes(std::accumulate(jobs.cbegin(), jobs.cend(), qint64(0),
                                           [](qint64 sum, const DecryptionBatch::Job& job) { return sum + job.size; }));
    // Sizes of the jobs already done with; progress within a job is added on top. After a job of
    // 10 MB, 5 MB of the next one shows as 15 MB.
    qint64 finishedBytes = 0;
    DecryptionBatch::Tally tally;
    DecryptionBatch::Callbacks callbacks;
    // Job i is taken to come from found.files.at(i), here and in finished, so neither list may be
    // sorted or filtered once the jobs are made.
    callbacks.next = [&](int i, bool) {
        progress.show(i, Output::printable(MediaFile::displayName(found.files.at(i).path)), finishedBytes);
    };
    callbacks.bytes = [&](int, qint64 done, qint64) { progress.showBytes(finishedBytes + done); };
    callbacks.written = [&](int count) { progress.setWritten(count); };
    callbacks.flushing = [&](int) { progress.showFlushing(); };
    callbacks.finished = [&](int i, const MediaFile::FileResult& result, bool started) {
        // Counted even for a job that failed, was skipped or never started, so the bar still moves
        // on by its full size.
        finishedBytes += jobs.at(i).size;
        tally.add(result, started);
        // A file that was not started gets no line of its own and appears only in the summary's
        // count.
        if (!started)
            return;
        // The bar is taken off the terminal first, or the result line would run into it.
        progress.clear();
        const QString& path = found.files.at(i).path;
        Output::line(result.skipped ? path + QStringLiteral(": skipped: ") + result.reason
                                    : CommandRunner::outcomeLine(path, result.code, result.reason));
    };
    batch.run(jobs, settled.plan, callbacks);
    progress.clear();
    QString summary = QStringLiteral("%1 decrypted, %2 failed").arg(tally.decrypted).arg(tally.failed);
    if (tally.skipped > 0)
        summary += QStringLiteral(", %1 skipped").arg(tally.skipped);
    // Shown after an interrupt even when the count is 0, as in "5 decrypted, 0 failed, 0 not
    // started", so the summary accounts for the files left over.
    if (tally.notStarted > 0 || interrupts.interrupted())
        summary += QStringLiteral(", %1 not started").arg(tally.notStarted);
    Output::line(summary);
    // Checked first, so an interrupted run reports Interrupted even if files failed as well.
    if (interrupts.interrupted())
        return CommandRunner::Interrupted;
    // An operand that gave nothing makes the run SomeFailed even when every file found was
    // decrypted.
    return tally.failed == 0 && found.problems.isEmpty() ? CommandRunner::Ok : CommandRunner::SomeFailed;
}

} // namespace MediaCommands
