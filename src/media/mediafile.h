#pragma once

#include "media/mediaformat.h"
#include "media/mediakeys.h"
#include "media/outputplan.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The steps that turn one encrypted media file back into its plain file. No state and no
// signals: the batch engine runs them for both programs.
namespace Media {

// The real local path behind an input or folder URL. File URLs give their local file; a URL made
// from a plain path gives that path back, "%", "#" and "?" included.
QString localPath(const QUrl& url);
// The file name with its suffix, as shown next to its result.
QString displayName(const QString& inputPath);
// ".JPG", ".DNG" or ".MOV" for "JP_", "DN_", "MO_" (case-sensitive); empty otherwise.
QString outputExtension(const QString& suffix);
// saveFolder + "/" + base name up to the first "." + extension; no path for an unsupported
// suffix (logged).
std::optional<QString> outputPathFor(const QString& inputPath, const QString& saveFolder);

// One file's outcome: its code, where its output went (or would have gone) and why it failed,
// in a few English words, worded where the failure was met.
struct FileResult
{
    ResultCode code = ResultCode::fileFormatError;
    QString outputPath;
    QString reason;
    // Left alone because its output existed before the run (code success, nothing written).
    bool skipped = false;
    // Failed because an earlier input of the run has the same output path.
    bool conflict = false;
    // Of an output this step wrote, when asked for (OutputOptions::hash): its size and the
    // SHA-256 of the bytes written, taken as they passed; -1 and empty otherwise.
    qint64 outputSize = -1;
    QByteArray sha256 = {};
};

// The outcome of an input whose output name a file has that is kept: skipped when that file is
// this input's output, else failed naming it.
FileResult keptFileOutcome(const QString& outputPath, const ExistingFile& existing);

// The loaded key as the steps use it: the key, its slot identifier (computed once per batch) and
// the name that reasons give it; an empty name reads "this key pair".
struct DecryptionKey
{
    EVP_PKEY* key = nullptr;
    QByteArray identifier;
    QString name;
};

// A file's content key and IV, unwrapped ahead of time, and the slot they came from.
struct ContentKey
{
    QByteArray trailer; // all slots of the file; empty when unwrapped from a slot handed over
    QByteArray key;
    QByteArray iv;
    KeySlot slot = {};
};
// Reads the slots and unwraps content key and IV without logging anything, so that a batch can
// do the RSA work for the next file while the current one is written; nothing when a step fails
// (decryptFileTo then repeats it and reports the failure).
std::optional<ContentKey> unwrapContentKey(const QString& inputPath, EVP_PKEY* key, const QByteArray& identifier);
// The same for the slot of the key, read before.
std::optional<ContentKey> unwrapContentKey(const KeySlot& slot, EVP_PKEY* key);

// Told, piece by piece, how many bytes of the input (of total) have been copied; returning false
// stops the copy: the file then fails and nothing is put in place.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// How an output is put in place.
struct OutputOptions
{
    // Whether a file that has the output name by the time the output is complete is replaced.
    // If not, it is kept: the input is then skipped when that file is its own output (another
    // run wrote it, examineOutput), and fails naming it otherwise.
    bool replace = true;
    // Creates the output's missing folders right before the output is put in place, saying why
    // it cannot; none: the folder must exist.
    std::function<bool(const QString& folder, QString* error)> makeFolder;
    // Whether the SHA-256 of the output is taken while it is written (FileResult::sha256). The
    // bytes then pass through the program instead of being copied inside the kernel.
    bool hash = false;
};

// Decrypts one input into outputPath. unwrapped, when given, is used if the file still carries
// the same slot for the key. The output appears complete or not at all, with the input's modification time,
// the input's mark (inputMark) where the file system keeps extended attributes and, when it
// replaces a file, that file's permissions; an existing file is replaced only on success.
FileResult decryptFile(const QString& inputPath, const QString& outputPath, const DecryptionKey& key,
                       const ContentKey* unwrapped = nullptr, const ReadProgress& progress = {},
                       const OutputOptions& options = {});
// The same, for callers that need only the code. identifier is keyIdentifier(key).
ResultCode decryptFileTo(const QString& inputPath, const QString& outputPath, EVP_PKEY* key,
                         const QByteArray& identifier, const ContentKey* unwrapped = nullptr);
// outputPathFor followed by decryptFileTo; fileFormatError for an unsupported suffix.
ResultCode decryptFileInto(const QString& inputPath, const QString& saveFolder, EVP_PKEY* key,
                           const QByteArray& identifier);

} // namespace Media
