#include "cli/mediacommands.h"

#include "cli/commandline.h"
#include "cli/commandrunner.h"
#include "cli/output.h"
#include "cli/progressbar.h"
#include "cli/storedpairs.h"
#include "crypto/pemkeys.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/decryptionbatch.h"
#include "media/keychoice.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <numeric>
#include <vector>

namespace MediaCommands {

namespace {

using MediaFile::DecryptionBatch;
using MediaFile::PlannedOutput;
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

// Which stored pair each job is decrypted with (an index into pairs), or kNoKey. Only the jobs
// that are to be written need one.
QList<int> pairForEachJob(const QList<DecryptionBatch::Job>& jobs, const QList<PlannedOutput>& plan,
                          const QList<StoredPair>& pairs, int namedPair)
{
    QList<int> pairOf(jobs.size(), MediaFile::kNoKey);
    QList<int> toWrite;
    QStringList inputs;
    for (int i = 0; i < jobs.size(); ++i) {
        if (jobs.at(i).outputPath && plan.at(i).action == PlannedOutput::Action::Write) {
            toWrite.append(i);
            inputs.append(jobs.at(i).input);
        }
    }
    if (namedPair >= 0) {
        for (const int i : toWrite)
            pairOf[i] = namedPair;
        return pairOf;
    }
    QList<QByteArray> identifiers;
    for (const StoredPair& pair : pairs)
        identifiers.append(pair.identifier);
    const QList<int> keys = MediaFile::keyForEachInput(MediaFile::keysInSlots(inputs, identifiers));
    for (int k = 0; k < toWrite.size(); ++k)
        pairOf[toWrite.at(k)] = keys.at(k);
    return pairOf;
}

} // namespace

int inspect(const CommandLine& line, const KeyStore& keys)
{
    const QList<StoredPair> pairs = storedPairs(keys);
    const MediaFinder::Result found = MediaFinder::search(line.operands());
    reportProblems(found);
    if (found.files.isEmpty())
        return CommandRunner::UsageError;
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
    const int namedPair = name.isEmpty() ? MediaFile::kNoKey : keys.indexOf(name);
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
    if ((outputInfo.exists() || outputInfo.isSymLink()) && !outputInfo.isDir()) {
        Output::error(quoted(outputFolder) + QStringLiteral(" is not a folder"));
        return CommandRunner::UsageError;
    }
    const MediaFinder::Result found = MediaFinder::search(line.operands());
    reportProblems(found);
    if (found.files.isEmpty())
        return CommandRunner::UsageError;

    QList<DecryptionBatch::Job> jobs;
    for (const MediaFinder::Found& file : found.files) {
        const QString subfolder = line.flat() || file.relativePath.isEmpty() ? QString()
                                                                             : QFileInfo(file.relativePath).path();
        jobs.append({ file.openPath, MediaFile::plannedOutputPath(file.path, outputFolder, subfolder), 0,
                      file.openPath == file.path ? QString() : file.path });
    }
    DecryptionBatch batch;
    MediaFile::OutputRules rules;
    rules.sameOutput = MediaFile::OutputRules::SameOutput::LaterIsConflict;
    rules.existingOutput = line.overwrite() ? MediaFile::OutputRules::ExistingOutput::Replace
                                            : MediaFile::OutputRules::ExistingOutput::Skip;
    batch.setOutputRules(rules);
    batch.setCreateFolders(true);
    batch.setJobs(line.jobs() > 0 ? line.jobs() : DecryptionBatch::defaultJobs());
    // Settled before any password: a file that is skipped or a conflict needs no key.
    const QList<PlannedOutput> plan = batch.plan(jobs);

    const QList<StoredPair> pairs = storedPairs(keys);
    const QList<int> pairOf = pairForEachJob(jobs, plan, pairs, namedPair);
    QList<int> filesOfPair(pairs.size(), 0);
    for (const int pair : pairOf) {
        if (pair >= 0)
            ++filesOfPair[pair];
    }

    // One password per pair needed, in stored order.
    Terminal::PasswordSource passwords = line.passwordFile().isEmpty() ? Terminal::PasswordSource()
                                                                       : Terminal::PasswordSource(line.passwordFile());
    std::vector<Crypto::PrivateKey> loaded;
    QList<MediaFile::DecryptionKey> batchKeys;
    QHash<int, int> batchKeyOf;
    for (int pair = 0; pair < pairs.size(); ++pair) {
        if (filesOfPair.at(pair) == 0)
            continue;
        const QString pairName = quoted(pairs.at(pair).name);
        // Damaged key material is the store's fault: no password would open it.
        if (const QString unusable = KeyMaterial::unusableReason(keys.entries().at(pair)); !unusable.isEmpty()) {
            Output::error(QStringLiteral("key pair ") + pairName + QStringLiteral(" is damaged in the store ")
                          + quoted(keys.location()) + QStringLiteral(": ") + unusable);
            return CommandRunner::SomeFailed;
        }
        QString error;
        if (!passwords.open(&error)) {
            Output::error(QStringLiteral("cannot read the password file ") + quoted(line.passwordFile())
                          + QStringLiteral(": ") + error);
            return CommandRunner::UsageError;
        }
        const QString prompt = namedPair >= 0
            ? QStringLiteral("Password for key pair ") + pairName + QStringLiteral(": ")
            : QStringLiteral("Password for key pair ") + pairName + QStringLiteral(" (opens ")
                + filesText(filesOfPair.at(pair)) + QStringLiteral("): ");
        QByteArray password;
        if (!passwords.read(Output::printable(prompt), &password)) {
            Output::error(QStringLiteral("no password was read"));
            return CommandRunner::UsageError;
        }
        if (const QString reason = KeyPassword::unusableReason(password); !reason.isEmpty()) {
            Terminal::wipe(&password);
            Output::error(reason);
            return CommandRunner::UsageError;
        }
        Crypto::PrivateKey key
            = Crypto::readEncryptedPrivateKey(keys.entries().at(pair).privateKey.toUtf8(), password);
        Terminal::wipe(&password);
        if (!key) {
            Output::error(QStringLiteral("the password is incorrect for key pair ") + pairName);
            return CommandRunner::UsageError;
        }
        batchKeyOf.insert(pair, int(batchKeys.size()));
        batchKeys.append({ key.get(), QByteArray(), pairs.at(pair).name });
        loaded.push_back(std::move(key));
    }
    batch.setKeys(batchKeys);
    for (int i = 0; i < jobs.size(); ++i)
        jobs[i].key = pairOf.at(i) >= 0 ? batchKeyOf.value(pairOf.at(i)) : DecryptionBatch::kNoStoredKey;

    // From here on Ctrl-C, SIGTERM, SIGHUP or SIGQUIT stops the batch: no further file is started,
    // the running ones fail without leaving anything behind, and the summary still comes.
    const Platform::InterruptGuard interrupts;
    batch.setStopFlag(interrupts.flag());

    ProgressBar progress(int(jobs.size()), !line.verbose());
    QList<qint64> sizes;
    for (const MediaFinder::Found& file : found.files)
        sizes.append(QFileInfo(file.openPath).size());
    progress.setTotalBytes(std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0)));
    qint64 finishedBytes = 0;
    int decrypted = 0;
    int failed = 0;
    int skipped = 0;
    int notStarted = 0;
    DecryptionBatch::Callbacks callbacks;
    callbacks.next = [&](int i, bool) {
        progress.show(i, Output::printable(MediaFile::displayName(found.files.at(i).path)), finishedBytes);
    };
    callbacks.bytes = [&](int, qint64 done, qint64) { progress.showBytes(finishedBytes + done); };
    callbacks.written = [&](int count) { progress.setWritten(count); };
    callbacks.flushing = [&](int) { progress.showFlushing(); };
    callbacks.finished = [&](int i, const MediaFile::FileResult& result, bool started) {
        finishedBytes += sizes.at(i);
        if (!started) {
            ++notStarted;
            return;
        }
        progress.clear();
        const QString& path = found.files.at(i).path;
        if (result.skipped) {
            ++skipped;
            Output::line(path + QStringLiteral(": skipped: ") + result.reason);
            return;
        }
        if (result.code == ResultCode::success)
            ++decrypted;
        else
            ++failed;
        Output::line(CommandRunner::outcomeLine(path, result.code, result.reason));
    };
    batch.run(jobs, plan, callbacks);
    progress.clear();
    QString summary = QStringLiteral("%1 decrypted, %2 failed").arg(decrypted).arg(failed);
    if (skipped > 0)
        summary += QStringLiteral(", %1 skipped").arg(skipped);
    if (notStarted > 0 || interrupts.interrupted())
        summary += QStringLiteral(", %1 not started").arg(notStarted);
    Output::line(summary);
    if (interrupts.interrupted())
        return CommandRunner::Interrupted;
    return failed == 0 && found.problems.isEmpty() ? CommandRunner::Ok : CommandRunner::SomeFailed;
}

} // namespace MediaCommands
