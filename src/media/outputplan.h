#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where each input of a batch is written, and what happens when outputs meet: two inputs with
// one output name, or an output that is already there. Settled before anything is written.
namespace MediaFile {

struct OutputRules
{
    enum class SameOutput {
        LaterReplacesEarlier, // written one after the other in list order (the desktop program)
        LaterIsConflict,      // the later input is not written and fails
    };
    enum class ExistingOutput {
        Replace, // an output that existed before the run is replaced
        Skip,    // it is left as it is; its input is skipped when the output is its very size
    };
    SameOutput sameOutput = SameOutput::LaterReplacesEarlier;
    ExistingOutput existingOutput = ExistingOutput::Replace;
};

struct PlannedOutput
{
    enum class Action {
        Write,
        Unsupported, // no output path: the suffix is not one of the three
        Skip,        // the output existed before the run with the size this input's would have
        Conflict,    // the output is the earlier input's
        Occupied,    // the output existed before the run with another size: not this input's
    };
    Action action = Action::Write;
    int earlier = -1; // for Conflict: the input whose output it is
};

// What happens to each input, outputPaths[i] being where input i would go (none: unsupported).
// Existing outputs are looked at only under ExistingOutput::Skip. An input that cannot be
// read, or is too short to decrypt, is still written: its own failure is then reported, and
// the existing output is never replaced by a failure.
QList<PlannedOutput> planOutputs(const QStringList& inputs, const QList<std::optional<QString>>& outputPaths,
                                 const OutputRules& rules);

// The output path of the input named name (a path; only its last component and, with
// subfolder, the folders before it count), in saveFolder or, when subfolder is given, in that
// folder below saveFolder, mirroring where the input was found. Bytes that are not valid UTF-8
// in the name become U+FFFD, so the path names a file that can be written. No path for an
// unsupported suffix.
std::optional<QString> plannedOutputPath(const QString& name, const QString& saveFolder,
                                         const QString& subfolder = QString());

} // namespace MediaFile
