#pragma once

#include <QFile>
#include <QString>

// A decrypted file in the making: written under a temporary name in the target's folder and
// renamed over the target only once complete, so a failure never leaves a partial file or
// damages an existing one.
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
    // temporary file is removed when this object goes.
    bool commit(const QString& target, QString* error);

private:
    QFile m_file;
    bool m_committed = false;
};
