#include "media/temporaryoutput.h"

#include "platform/filecopy.h"

#include <QRandomGenerator>

TemporaryOutput::TemporaryOutput(const QString& folder)
    : m_folder(folder)
{
    if (Platform::openUnnamedFile(folder, &m_file)) {
        m_unnamed = true;
        return;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = temporaryName();
        m_file.setFileName(name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return;
        if (!QFile::exists(name))
            break; // not a name clash: the folder is missing or not writable
    }
    m_file.setFileName(QString());
}

TemporaryOutput::~TemporaryOutput()
{
    if (m_committed)
        return;
    m_file.close(); // an unnamed file is gone with it
    if (!m_unnamed && !m_file.fileName().isEmpty())
        m_file.remove();
}

QString TemporaryOutput::temporaryName() const
{
    return QStringLiteral("%1/.vaultrix-%2.part")
        .arg(m_folder)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

bool TemporaryOutput::commit(const QString& target, QString* error)
{
    if (m_unnamed) {
        // Named while still open: closed, it would be gone.
        if (m_file.error() != QFileDevice::NoError) {
            *error = m_file.errorString();
            return false;
        }
        if (!Platform::nameUnnamedFile(m_file, target, [this] { return temporaryName(); }, error))
            return false;
        m_committed = true;
        m_file.close();
        return true;
    }
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        *error = m_file.errorString();
        return false;
    }
    if (!Platform::renameOver(m_file.fileName(), target, error))
        return false;
    m_committed = true;
    return true;
}
