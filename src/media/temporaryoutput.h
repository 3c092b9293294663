#pragma once

#include "platform/filecopy.h"

#include <QFile>
#include <QString>

// A decrypted file in the making, put in place of the target only once complete, so a failure
// never leaves a partial file or damages an existing one. Where the file system allows, it has
// no name until then (nothing is left behind even by kill -9 or a power cut); elsewhere it is
// written as ".vaultrix-<random>.part" and removed on failure. Either way it is locked while
// open, so that a later run tells a file abandoned by a killed run from one still being written.
class TemporaryOutput
{
public:
    // Opens a new temporary file in folder, which is on the target's file system (the target's
    // folder, or the nearest existing one above it); isOpen() tells whether that worked.
    explicit TemporaryOutput(const QString& folder);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QFile& file() { return m_file; }

    // Closes the file and puts it in place as target, or beside a file of that name that is to be
    // kept (TargetExists); on failure error says why and the temporary file goes when this
    // object goes.
    Platform::Placed commit(const QString& target, Platform::Existing existing, QString* error);

    // The folder to write the temporary file of an output in outputFolder in: that folder, or while
    // it is still to be made (folderIsMade) the nearest existing one above it, which is on the
    // same file system.
    static QString folderFor(const QString& outputFolder, bool folderIsMade);
    // Removes the temporary files that runs killed while writing left in folder.
    static void removeAbandoned(const QString& folder);

private:
    QString temporaryName() const;

    QString m_folder;
    QFile m_file;
    bool m_unnamed = false;
    bool m_committed = false;
};
