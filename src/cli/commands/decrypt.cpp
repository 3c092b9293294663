// vaultrix-cli decrypt: encrypted media, files and folders, into plain files.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/keyreports.h"
#include "cli/mediasearch.h"
#include "cli/output.h"
#include "cli/progressbar.h"
#include "cli/storedpairs.h"
#include "crypto/pemkeys.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/decryptionbatch.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/mediakeys.h"
#include "media/quoting.h"
#include "media/runreport.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <numeric>
#include <vector>

namespace Cli {

namespace {

using Media::DecryptionBatch;
using Media::ResultCode;

// Kept by hand: an option changed in decryptCommand, or an exit status changed in openKeys() or
// decrypt(), has to be changed in this text too.
const char kHelp[] =
    "Decrypt encrypted media into the folder DIR, which is created if missing;\n"
    "its name must be valid UTF-8.\n"
    "\n"
    "Each PATH is a file or a folder. A folder is searched recursively for files\n"
    "ending in .JP_, .DN_ or .MO_ (hidden files and folders are skipped), taken\n"
    "in sorted order; a file named in PATH is always processed. A PATH that does\n"
    "not exist, and a folder without media, is reported before any password is\n"
    "asked for.\n"
    "\n"
    "The outputs are named after the input up to its first dot, with .JPG, .DNG\n"
    "or .MOV. A file found in a folder goes to the same sub-folder of DIR as it\n"
    "has below the folder searched (created as needed), unless --flat is given;\n"
    "a file named in PATH goes straight into DIR. A file whose output name an\n"
    "earlier file of the run already has is not written: it fails as a conflict.\n"
    "A file that has an output's name, before the run or from another program\n"
    "while it runs, is never replaced unless --overwrite is given. It is taken\n"
    "for this file's output, and the file is skipped, when it has that output's\n"
    "size, the file's modification time (to 2 seconds) and, on a file system\n"
    "that keeps extended attributes, the mark of the file's key slots that\n"
    "every output gets (user.vaultrix.slots-sha256); so a run after an\n"
    "interruption only finishes what is missing. Any other file there is\n"
    "another photo of the same name: it is kept and the file fails, naming it.\n"
    "FAT and exFAT keep no marks and times to 2 s or 10 ms only: there, two\n"
    "photos of one name and size taken less than 2 seconds apart are taken\n"
    "for one another, so give each card a folder of its own on such a disk.\n"
    "Output folders are made with their first file; a run removes those it made\n"
    "and left empty, and the temporary files (.vaultrix-*.part) that a killed\n"
    "run left in the output folders.\n"
    "\n"
    "Without --key, each file is decrypted with the stored pair whose key\n"
    "identifier its key slots carry (the first slot that names one), and the\n"
    "password of each pair needed is asked for once; a file for no stored pair\n"
    "fails. With --key, every file is decrypted with the pair NAME.\n"
    "\n"
    "Passwords are read from the controlling terminal without echo, whatever\n"
    "standard input is. Without a terminal (cron, services) they are read from\n"
    "standard input, one line per pair needed, in stored order (see 'keys').\n"
    "\n"
    "  -k, --key=NAME          decrypt every file with the key pair NAME\n"
    "  -o, --out=DIR           the folder to write the plain files to\n"
    "      --flat              write every output straight into DIR\n"
    "      --overwrite         replace files that have an output's name\n"
    "      --password-file=FILE\n"
    "                          read the passwords from FILE instead, one line per\n"
    "                          pair needed in stored order; '-' is standard input\n"
    "  -j, --jobs=N            decrypt N files at once (default: one per processor\n"
    "                          core, at most 8); the lines keep the order of the\n"
    "                          files\n"
    "      --report=FILE       write the run report to FILE instead of into DIR,\n"
    "                          its summary beside it (.json replaced by .txt)\n"
    "      --no-report         write no run report\n"
    "      --json              print one JSON object per line instead\n"
    "  -q, --quiet             print only the files that failed and the summary\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "One line per file goes to standard output, its path and outcome, then the\n"
    "summary \"N decrypted, M failed\", followed by \", K skipped\" when files were\n"
    "skipped. Control characters and bytes that are not UTF-8 in names are shown\n"
    "as escapes (\\n, \\x1b, \\xff, a backslash as \\\\), so that a file is always\n"
    "one line. A progress bar goes to standard error while that is a terminal\n"
    "(not with --verbose, whose log goes there): the files written so far, and\n"
    "\"flushing\" while they are flushed to the storage device, before their\n"
    "lines come. With --json each file's line is a JSON object with the fields\n"
    "of its entry in the run report and \"type\": \"file\" (files not started\n"
    "included, but with --quiet only those that failed), and the last line is\n"
    "the report's summary with \"type\": \"summary\" and \"report\", the report's\n"
    "path; nothing else goes to standard output.\n"
    "\n"
    "Every run that starts writes a report into DIR once it ends, interrupted or\n"
    "not: vaultrix-report-DATE-TIME.json, with each input's path, size and time,\n"
    "its outcome, its output's path, size and SHA-256 (taken while it is\n"
    "written), and the key pairs used (names and identifiers only), and beside it\n"
    "a summary to read, vaultrix-report-DATE-TIME.txt. 'vaultrix-cli verify'\n"
    "checks the outputs against it later. The report is worth having, not\n"
    "needed to use the outputs: one that cannot be written is reported on\n"
    "standard error and makes the exit status 1.\n"
    "\n"
    "Exit status is 0 if every file was decrypted or skipped, 1 if any failed, a\n"
    "PATH was reported or the report could not be written, 2 for a usage error,\n"
    "an unknown key pair name, a wrong password or when no PATH gave a file to\n"
    "decrypt, 130 when it was interrupted (Ctrl-C, SIGTERM, SIGHUP as when the\n"
    "terminal closes, or SIGQUIT): no further file is started, a file being\n"
    "written fails and leaves nothing, the summary adds \"K not started\" and the\n"
    "report lists those files as not started.\n";

// How one file's outcome reads on standard output: "PATH: CODE: detail".
QString outcomeLine(const QString& path, Media::ResultCode code, const QString& detail)
{
    return path + QStringLiteral(": ") + Media::resultCodeName(code) + QStringLiteral(": ") + detail;
}

QString filesText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Asks one password per stored pair that jobsPerKey gives files to, in stored order, and opens
// those pairs into opened (one per stored pair, without a key for the others), kept alive by
// loaded. Ok, or the exit status to end with.
int openKeys(const CommandLine& line, const Keys::KeyStore& keys, const QList<int>& jobsPerKey, bool named,
             std::vector<Crypto::PrivateKey>* loaded, QList<Media::DecryptionKey>* opened)
{
    // pair indexes this list, keys.entries() and jobsPerKey alike, so all three must have one
    // element per stored pair, in the same order.
    const QList<StoredPair> pairs = storedPairs(keys);
    // One source serves the whole loop, because the passwords come as successive lines, one per
    // pair needed.
    Platform::PasswordSource passwords = line.passwordFile().isEmpty() ? Platform::PasswordSource()
                                                                       : Platform::PasswordSource(line.passwordFile());
    for (int pair = 0; pair < pairs.size(); ++pair) {
        // Pairs that are not needed get an entry too, with a null key, so that a position in
        // opened equals the position in the store. With three pairs of which only the third is
        // needed, opened ends as null, null, key.
        opened->append({ nullptr, QByteArray(), pairs.at(pair).name });
        if (jobsPerKey.at(pair) == 0)
            continue;
        const QString pairName = Media::quoted(pairs.at(pair).name);
        // Damaged key material is the store's fault: no password would open it.
        if (const QString unusable = Keys::unusableReason(keys.entries().at(pair)); !unusable.isEmpty()) {
            Cli::error(QStringLiteral("key pair ") + pairName + QStringLiteral(" is damaged in the store ")
                          + Media::quoted(keys.location()) + QStringLiteral(": ") + unusable);
            // Status 1, unlike the password failures below, which count as usage errors and give
            // 2.
            return SomeFailed;
        }
        QString error;
        // Opened only once a pair turns out to need a password. When no file needs a key, a
        // password file that cannot be read is therefore no error.
        if (!passwords.open(&error)) {
            Cli::error(QStringLiteral("cannot read the password file ") + Media::quoted(line.passwordFile())
                          + QStringLiteral(": ") + error);
            return UsageError;
        }
        // With --key the prompt names just the pair. Otherwise it also says how much depends on
        // the answer, as in "(opens 3 files)".
        const QString prompt = named
            ? QStringLiteral("Password for key pair ") + pairName + QStringLiteral(": ")
            : QStringLiteral("Password for key pair ") + pairName + QStringLiteral(" (opens ")
                + filesText(jobsPerKey.at(pair)) + QStringLiteral("): ");
        QByteArray password;
        if (!passwords.read(Cli::printable(prompt), &password)) {
            Cli::error(QStringLiteral("no password was read"));
            return UsageError;
        }
        // From here on the password is wiped on each path: before this error is reported, and
        // further down as soon as the key was read, before the result is looked at.
        if (const QString reason = Keys::passwordUnusableReason(password); !reason.isEmpty()) {
            Platform::wipe(&password);
            Cli::error(reason);
            return UsageError;
        }
        Crypto::PrivateKey key
            = Crypto::readEncryptedPrivateKey(keys.entries().at(pair).privateKey.toUtf8(), password);
        Platform::wipe(&password);
        // A null key is reported as a wrong password. That holds only because damaged key material
        // was ruled out above, before the prompt.
        if (!key) {
            Cli::error(QStringLiteral("the password is incorrect for key pair ") + pairName);
            return UsageError;
        }
        // The pointer is taken before the move, which hands the key to loaded. opened merely
        // points at it, so loaded must live for as long as opened is used.
        opened->last().key = key.get();
        loaded->push_back(std::move(key));
    }
    return Ok;
}

// What --key, --out and --report name, checked before anything is searched for.
struct Options
{
    // Its index in stored order. decrypt() takes a value of 0 or more to mean that --key was
    // given.
    int namedPair = DecryptionBatch::kNoStoredKey; // the pair --key names
    QString outputFolder;
    int status = Ok; // not Ok once said why they cannot be used
};

// Whether the report named by --report can be written: refused before the run rather than lost
// after it.
bool reportFileUsable(const CommandLine& line)
{
    // Looks ahead only and creates nothing. The report itself is written at the end of the run,
    // where a failure is still possible and is reported by RunRecord.
    if (line.noReport() && !line.reportFile().isEmpty()) {
        Cli::error(QStringLiteral("--report and --no-report exclude each other"));
        return false;
    }
    const QString file = line.reportFile();
    if (file.isEmpty())
        return true;
    // exists() follows links, so a link whose target is missing is caught by isSymLink() alone.
    // The summary's path counts as well: for run.json, an existing run.txt is refused too.
    const QFileInfo info(file);
    QString problem;
    if (!Platform::isExactPath(file))
        problem = QStringLiteral("its name is not valid UTF-8");
    else if (info.exists() || info.isSymLink() || QFileInfo::exists(Media::RunReport::summaryPath(file)))
        problem = QStringLiteral("it exists already");
    else if (!QFileInfo(info.absolutePath()).isDir())
        problem = QStringLiteral("its folder does not exist");
    if (problem.isEmpty())
        return true;
    Cli::error(QStringLiteral("cannot write the report to ") + Media::quoted(file) + QStringLiteral(": ") + problem);
    return false;
}

// What a run shows and keeps: a line per file or, with --json, an object per file, the
// summary, and the run report.
class RunRecord
{
public:
    // Calls must come in the order start(), file() per file, end(): file() needs the identifiers
    // start() collects, and end() closes the report. The command line is held by reference and has
    // to outlive the record.
    RunRecord(const CommandLine& line, const QString& outputFolder)
        : m_line(line)
        , m_outputFolder(outputFolder)
        , m_report(QStringLiteral("vaultrix-cli"))
    {
        m_report.setSaveFolder(outputFolder);
    }

    // Hashing is tied to the report alone: --no-report turns it off, even when --json prints an
    // object per file.
    bool hashes() const { return !m_line.noReport(); }

    void start(const QList<Media::DecryptionKey>& keys)
    {
        m_report.start();
        QList<Media::RunReport::Key> used;
        for (const Media::DecryptionKey& key : keys) {
            // Done for the null keys as well, so that a job's key index fits m_identifiers. Only
            // the opened pairs go into the report.
            m_identifiers.append(Media::keyIdentifier(key.key));
            if (key.key)
                used.append({ key.name, m_identifiers.last() });
        }
        m_report.setKeys(used);
    }

    // Its line, unless --quiet leaves it out.
    void file(const QString& path, const DecryptionBatch::Job& job, const Media::FileResult& result, bool started)
    {
        // A job whose key is not the index of a stored pair gets an empty identifier; the test
        // also keeps the access within the list.
        const QByteArray key = job.key >= 0 && job.key < m_identifiers.size() ? m_identifiers.at(job.key) : QByteArray();
        // Added before --quiet is looked at, so the report has the files that get no line. The
        // JSON object below is made from this last entry, which is another reason for the order.
        m_report.add(path, job.input, result, started, key);
        // A skipped file is no failure, nor is one that was not started, so --quiet leaves out
        // both, even with --json.
        const bool failed = started && !result.skipped && result.code != ResultCode::success;
        // Scripts are told of the files not started too; people by the summary.
        if ((!started && !m_line.json()) || (m_line.quiet() && !failed))
            return;
        if (m_line.json()) {
            QJsonObject object = Media::RunReport::toJson(m_report.entries().last());
            object.insert(QStringLiteral("type"), QStringLiteral("file"));
            Cli::jsonLine(object);
        } else {
            Cli::line(result.skipped ? path + QStringLiteral(": skipped: ") + result.reason
                                     : outcomeLine(path, result.code, result.reason));
        }
    }

    // The summary and the report; the exit status the run ends with.
    int end(const DecryptionBatch::Tally& tally, bool interrupted, int status)
    {
        m_report.finish();
        QString reportPath;
        // Written before the summary is printed, because the JSON summary carries the report's
        // path.
        const bool written = writeReport(&reportPath);
        if (m_line.json()) {
            QJsonObject summary = m_report.toJson().value(QStringLiteral("summary")).toObject();
            summary.insert(QStringLiteral("type"), QStringLiteral("summary"));
            // The path is null in two cases: the report could not be written, or --no-report was
            // given, where writeReport() returns true and leaves the path empty.
            summary.insert(QStringLiteral("report"), written && !reportPath.isEmpty() ? QJsonValue(reportPath) : QJsonValue());
            Cli::jsonLine(summary);
        } else {
            // Skipped files are named only if there are some, as in "3 decrypted, 1 failed, 2
            // skipped".
            QString text = QStringLiteral("%1 decrypted, %2 failed").arg(tally.decrypted).arg(tally.failed);
            if (tally.skipped > 0)
                text += QStringLiteral(", %1 skipped").arg(tally.skipped);
            // After an interruption this part is shown even with 0, so that the line tells a
            // stopped run from a complete one.
            if (tally.notStarted > 0 || interrupted)
                text += QStringLiteral(", %1 not started").arg(tally.notStarted);
            Cli::line(text);
        }
        // The outputs are there either way; a run whose proof is missing is not all done.
        return !written && status == Ok ? SomeFailed : status;
    }

private:
    // Returns true when no report is wanted, so that end() does not turn --no-report into a
    // failure. On success with a report, path holds where it went.
    bool writeReport(QString* path)
    {
        if (m_line.noReport())
            return true;
        QString error;
        bool written = false;
        if (!m_line.reportFile().isEmpty()) {
            *path = QFileInfo(m_line.reportFile()).absoluteFilePath();
            written = m_report.write(*path, &error);
        } else {
            // A run that wrote nothing may have left no output folder: its report still has one.
            written = QDir().mkpath(m_outputFolder) && m_report.writeInto(m_outputFolder, path, &error);
            // mkpath() gives no reason for a failure, so an empty error is taken to mean that the
            // folder could not be made.
            if (!written && error.isEmpty())
                error = QStringLiteral("cannot create folder ") + Media::quoted(m_outputFolder);
        }
        if (!written)
            Cli::error(QStringLiteral("the run report was not written: ") + error);
        return written;
    }

    const CommandLine& m_line;
    QString m_outputFolder;
    Media::RunReport m_report;
    QList<QByteArray> m_identifiers; // of the stored pairs, in stored order; empty for one not opened
};

// Checks --key, then --out, then --report, and stops at the first that fails. The problem is
// reported here, so the caller only has to return the status.
Options readOptions(const CommandLine& line, const Keys::KeyStore& keys)
{
    Options options;
    const QString name = line.keyName();
    options.namedPair = name.isEmpty() ? DecryptionBatch::kNoStoredKey : keys.indexOf(name);
    // indexOf() gives a negative index for an unknown name. Without this test the name would be
    // treated as if --key had not been given, and the files would go to other pairs.
    if (!name.isEmpty() && options.namedPair < 0) {
        options.status = unknownKey(name);
        return options;
    }
    // Works on the text alone: "out//cards/" becomes "out/cards", and "a/../b" becomes "b" even
    // where a is a link.
    const QString outputFolder = QDir::cleanPath(line.outputFolder());
    options.outputFolder = outputFolder;
    // Names from the card may be changed to names that can be written, the folder named here
    // never: the outputs would go to a folder beside it that nobody looks in.
    if (!Platform::isExactPath(outputFolder)) {
        Cli::error(Media::quoted(outputFolder) + QStringLiteral(" cannot be written to: its name is not valid UTF-8"));
        options.status = UsageError;
        return options;
    }
    // A missing folder is fine, it is made later. A link to a folder passes isDir(); a link to
    // nothing is refused, which needs isSymLink() because exists() is false for it.
    const QFileInfo outputInfo(outputFolder);
    if ((outputInfo.exists() || outputInfo.isSymLink()) && !outputInfo.isDir()) {
        Cli::error(Media::quoted(outputFolder) + QStringLiteral(" is not a folder"));
        options.status = UsageError;
    }
    if (options.status == Ok && !reportFileUsable(line))
        options.status = UsageError;
    return options;
}

// Does what needs no key first: options, search, and settling which files are skipped or in
// conflict. Only then are passwords asked for and the batch run. The callbacks use one index for
// found.files and jobs, so neither list may be reordered or shortened once the jobs are made.
int decrypt(const CommandLine& line, const Keys::KeyStore& keys)
{
    const Options options = readOptions(line, keys);
    if (options.status != Ok)
        return options.status;
    const int namedPair = options.namedPair;
    const QString outputFolder = options.outputFolder;
    const Media::MediaFinder::Result found = Media::MediaFinder::search(line.operands());
    // A PATH with a problem does not stop the run while other files were found; it makes the final
    // status 1 instead.
    reportProblems(found);
    if (found.files.isEmpty())
        return UsageError;
    // The last argument asks for the sub-folders to be mirrored, hence the negated --flat.
    QList<DecryptionBatch::Job> jobs = DecryptionBatch::jobsFor(found.files, outputFolder, !line.flat());
    DecryptionBatch batch;
    using Rules = Media::OutputRules;
    // --overwrite changes the second rule only. Two inputs of one run with the same output name
    // still conflict, so one photo of a run never replaces another.
    batch.setOutputRules({ Rules::SameOutput::LaterIsConflict,
                           line.overwrite() ? Rules::ExistingOutput::Replace : Rules::ExistingOutput::Skip });
    batch.setCreateFolders(true);
    batch.setJobs(line.jobs() > 0 ? line.jobs() : DecryptionBatch::defaultJobs());
    // Before any password: a skipped file or a conflict needs no key. Each file's slots are read here once.
    QList<QByteArray> identifiers;
    // Collected in stored order, so that an index into identifiers is also the index of the pair
    // in the store and in batchKeys.
    for (const StoredPair& pair : storedPairs(keys))
        identifiers.append(pair.identifier);
    // Comes after the output rules are set and before openKeys(), which needs the number of files
    // per pair. The plan is handed to run() later, together with the same jobs.
    const DecryptionBatch::Settled settled = batch.settle(jobs, identifiers, namedPair);
    // Owns the private keys that batchKeys points to, so it has to stay in scope until the batch
    // has run.
    std::vector<Crypto::PrivateKey> loaded;
    QList<Media::DecryptionKey> batchKeys;
    const int opened = openKeys(line, keys, settled.jobsPerKey, namedPair >= 0, &loaded, &batchKeys);
    if (opened != Ok)
        return opened;
    batch.setKeys(batchKeys);
    RunRecord record(line, outputFolder);
    batch.setHashOutputs(record.hashes());
    // From here on Ctrl-C, SIGTERM, SIGHUP or SIGQUIT stops the batch: no further file is started,
    // the running ones fail without leaving anything behind, and the summary and report still come.
    const Platform::InterruptGuard interrupts;
    // The guard is made after the password prompts, so its stop flag plays no part in them. It has
    // to live to the end of the function, where interrupted() decides the status.
    batch.setStopFlag(interrupts.flag());
    // Standard output is for the objects alone with --json, so the bar stays on standard error.
    ProgressBar progress(int(jobs.size()), !line.verbose());
    // The sum covers all jobs, skipped ones included, and the finished callback likewise adds each
    // job's size whatever its outcome, so both count the same way. The start value must be a
    // qint64: std::accumulate sums in the type of that value, and an int would overflow past 2
    // GiB.
    progress.setTotalBytes(std::accumulate(jobs.cbegin(), jobs.cend(), qint64(0),
                                           [](qint64 sum, const DecryptionBatch::Job& job) { return sum + job.size; }));
    qint64 finishedBytes = 0;
    DecryptionBatch::Tally tally;
    DecryptionBatch::Callbacks callbacks;
    // The callbacks capture locals by reference and change finishedBytes and tally without a lock,
    // so they rely on being called one at a time and not after run() has returned.
    callbacks.next = [&](int i, bool) {
        progress.show(i, Cli::printable(Media::displayName(found.files.at(i).path)), finishedBytes);
    };
    // done comes on top of the files already finished: with finishedBytes at 30 and done at 10,
    // the bar shows 40.
    callbacks.bytes = [&](int, qint64 done, qint64) { progress.showBytes(finishedBytes + done); };
    callbacks.written = [&](int count) { progress.setWritten(count); };
    callbacks.flushing = [&](int) { progress.showFlushing(); };
    callbacks.finished = [&](int i, const Media::FileResult& result, bool started) {
        finishedBytes += jobs.at(i).size;
        tally.add(result, started);
        // The bar is taken away before the file's line is printed, so the two do not mix on a
        // terminal.
        if (started)
            progress.clear();
        record.file(found.files.at(i).path, jobs.at(i), result, started);
    };
    record.start(batchKeys);
    batch.run(jobs, settled.plan, callbacks);
    progress.clear();
    // An interruption wins over failures: the status is 130 even if files failed before it.
    // Otherwise one failed file or one reported PATH is enough for 1, while skipped files leave it
    // at 0.
    const int status = interrupts.interrupted()                                 ? int(Interrupted)
                       : tally.failed == 0 && found.problems.isEmpty() ? int(Ok)
                                                                               : int(SomeFailed);
    return record.end(tally, interrupts.interrupted(), status);
}

// Takes the store as the table's signature demands and passes it on as const, since decrypting
// does not change it.
int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return decrypt(line, keys);
}

} // namespace

// Out is listed twice for a reason: among the options it makes the parser accept --out, among the
// required ones it makes its absence an error. The single operand repeats, so one PATH is needed
// and more are allowed.
const Command decryptCommand = {
    CommandId::Decrypt,
    "decrypt",
    "decrypt [--key NAME] --out DIR PATH...",
    "decrypt *.JP_, *.DN_ and *.MO_ files and folders",
    kHelp,
    /* options */ { Option::Key, Option::Out, Option::Flat, Option::Overwrite, Option::PasswordFile, Option::Jobs,
                    Option::Report, Option::NoReport, Option::Json, Option::Quiet },
    /* required options */ { { Option::Out, "missing --out DIR" } },
    /* operands */ { QStringLiteral("missing PATH") },
    /* the last operand repeats */ true,
    run,
};

} // namespace Cli
