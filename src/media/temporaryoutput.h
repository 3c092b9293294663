#pragma once

#include <QFile>
#include <QString>

// A decrypted file in the making, put in place of the target only once complete, so a failure
// never leaves a partial file or damages an existing one. Where the file system allows, it has
// no name until then (nothing is left behind even by kill -9 or a power cut); elsewhere it is
// written as ".vaultrix-<random>.part" in the target's folder and removed on failure.
class TemporaryOutput
{
public:
    // Opens a new temporary file in folder; isOpen() tells whether that worked.
    explicit TemporaryOutput(const QString& folder);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QFile& file() { return m_file; }

    // Closes the file and puts it in place of target; on failure error says why and the
    // temporary file goes when this object goes.
    bool commit(const QString& target, QString* error);

private:
    QString temporaryName() const;

    QString m_folder;
    QFile m_file;
    bool m_unnamed = false;
    bool m_committed = false;
};
