#include "media/temporaryoutput.h"

#include "platform/filecopy.h"

#include <QRandomGenerator>

TemporaryOutput::TemporaryOutput(const QString& folder)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1/.vaultrix-%2.part")
                                 .arg(folder)
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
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
    if (!m_committed && !m_file.fileName().isEmpty()) {
        m_file.close();
        m_file.remove();
    }
}

bool TemporaryOutput::commit(const QString& target, QString* error)
{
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
