#pragma once

#include "platform/filecopy.h"

#include <QFile>
#include <QString>

namespace Media {

// The one output file being written: made as a temporary file on the target's file system, given
// the permissions of the file it replaces, filled by its caller, then given its input's time,
// flushed and put in place of the target only once complete, so a failure never leaves a partial
// file or damages an existing one. Where the file system allows, it has no name until then
// (nothing is left behind even by kill -9 or a power cut); elsewhere it is written as
// ".vaultrix-<random>.part" and removed on failure. Either way it is locked while open, so that a
// later run tells a file abandoned by a killed run from one still being written.
class TemporaryOutput
{
public:
    // For target, whose folder exists or, with folderIsMade, is made before the file is put in place.
    TemporaryOutput(const QString& target, bool folderIsMade);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Opens the temporary file and, when it replaces a file, gives it exactly that file's
    // permissions: a read-only file replaced by root stays read-only. False when no temporary file
    // could be made (error left empty) or the permissions could not be given (error says why).
    bool open(QString* error);
    QFile& file() { return m_file; }

    // The last steps before the file is put in place, once its content is written: the
    // modification time of source, last as any write would move it (a file system that cannot
    // keep it still gets the file), and the flush of what was written. False with error set when
    // the flush fails.
    bool finish(QFile& source, QString* error);
    // The same for a file that has no source to take a time from: the flush only.
    bool flush(QString* error);
    // Closes the file and puts it in place as the target, or beside a file of that name that is to
    // be kept (TargetExists); on failure error says why and the temporary file goes when this
    // object goes.
    Platform::Placed commit(Platform::Existing existing, QString* error);

    // The folder to write the temporary file of an output in outputFolder in: that folder, or while
    // it is still to be made (folderIsMade) the nearest existing one above it, which is on the
    // same file system.
    static QString folderFor(const QString& outputFolder, bool folderIsMade);
    // Removes the temporary files that runs killed while writing left in folder.
    static void removeAbandoned(const QString& folder);

private:
    QString temporaryName() const;

    QString m_target;
    QString m_folder;
    QFile m_file;
    bool m_unnamed = false;
    bool m_committed = false;
};

} // namespace Media
