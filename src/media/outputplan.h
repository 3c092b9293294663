#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where each input of a batch is written, and what happens when outputs meet: two inputs with
// one output name, or an output that is already there. Settled before anything is written.
namespace Media {

struct OutputRules
{
    enum class SameOutput {
        LaterReplacesEarlier, // written one after the other in list order (the desktop program)
        LaterIsConflict,      // the later input is not written and fails
    };
    enum class ExistingOutput {
        Replace, // an output that existed before the run is replaced
        Skip,    // it is left as it is, never replaced; its input is skipped when it is this
                 // input's output (examineOutput), and fails otherwise
    };
    SameOutput sameOutput = SameOutput::LaterReplacesEarlier;
    ExistingOutput existingOutput = ExistingOutput::Replace;
};

struct PlannedOutput
{
    enum class Action {
        Write,
        Unsupported, // no output path: the suffix is not one of the three
        Skip,        // the output existed before the run and is this input's
        Conflict,    // the output is the earlier input's
        Occupied,    // the output existed before the run and is not this input's
    };
    Action action = Action::Write;
    int earlier = -1;   // for Conflict: the input whose output it is
    QString difference; // for Occupied: how the existing file differs, as examineOutput says
};

// What the file found at an output path is to an input.
struct ExistingFile
{
    enum class Kind {
        None,       // nothing there; or the input or the file is one the writer refuses anyway
        ThisInputs, // this very input's output, complete, left by an earlier run or another run
        Another,    // another photo of the same name, or a file nothing shows to be this input's
    };
    Kind kind = Kind::None;
    QString difference; // for Another, what follows "exists already" in the reason: "with another size", ...
};

// The one decision whether an existing file is this input's output, for every rule that skips
// an output already there. It is when it is a regular file (not a link), exactly
// kTrailerSize bytes shorter than the input, its modification time is the input's (which every
// output gets) to within kTimeTolerance, and, on a file system that keeps extended attributes,
// it carries the input's mark (inputMark) that every output gets when it is written. FAT and
// exFAT keep no attributes, so there size and time are all that tell: two photos of one name
// and size taken less than two seconds apart cannot be told apart there. Reads the file's
// metadata and, only when the rest agrees and no mark is given, the input's key slots.
ExistingFile examineOutput(const QString& inputPath, const QString& outputPath, const QByteArray& mark = {});
// FAT keeps times to 2 s and exFAT to 10 ms; a file system with finer times keeps them exactly.
inline constexpr qint64 kTimeTolerance = 2000; // milliseconds
// The mark of the input whose key slots are trailer: the 32 bytes of the SHA-256 of the slots,
// which hold key and IV wrapped with random padding and so differ for every file written. Small
// enough to stay inside an ext4 inode, so marking an output costs no block of its own.
QByteArray inputMark(const QByteArray& trailer);
// The extended attribute that holds it on an output.
QString markAttribute();

// What happens to each input, outputPaths[i] being where input i would go (none: unsupported).
// Existing outputs are looked at only under ExistingOutput::Skip, with examineOutput. An input
// that cannot be read, or is too short to decrypt, is still written: its own failure is then
// reported, and the existing output is never replaced by a failure.
QList<PlannedOutput> planOutputs(const QStringList& inputs, const QList<std::optional<QString>>& outputPaths,
                                 const OutputRules& rules);

// The output path of the input named name (a path; only its last component and, with
// subfolder, the folders before it count), in saveFolder or, when subfolder is given, in that
// folder below saveFolder, mirroring where the input was found. Bytes that are not valid UTF-8
// in the name become U+FFFD, so the path names a file that can be written. No path for an
// unsupported suffix.
std::optional<QString> plannedOutputPath(const QString& name, const QString& saveFolder,
                                         const QString& subfolder = QString());

} // namespace Media
