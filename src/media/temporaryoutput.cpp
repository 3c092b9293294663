/*
 * Writes an output under no name or a temporary one and gives it the target's name at the end. The
 * calls go open, writing through file(), finish or flush, then commit. m_unnamed, set by open,
 * selects the way commit names the file, and m_committed tells the destructor whether there is
 * anything left to discard.
 */
#include "media/temporaryoutput.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>

namespace Media {

TemporaryOutput::TemporaryOutput(const QString& target, bool folderIsMade)
    : m_target(target)
    , m_folder(folderFor(QFileInfo(target).absolutePath(), folderIsMade))
{
}

bool TemporaryOutput::open(QString* error)
{
    if (Platform::openUnnamedFile(m_folder, &m_file)) {
        m_unnamed = true;
        Platform::lockFile(m_file);
    } else {
        for (int attempt = 0; attempt < 16 && !m_file.isOpen(); ++attempt) {
            const QString name = temporaryName();
            m_file.setFileName(name);
            // NewOnly refuses an existing file, so a clash with another run's name fails here and
            // the loop draws a new one.
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                Platform::lockFile(m_file);
            else if (!QFile::exists(name))
                break; // not a name clash: the folder is missing or not writable
        }
        if (!m_file.isOpen()) {
            // After a clash the name belongs to someone else's file; clearing it keeps the
            // destructor from removing that file.
            m_file.setFileName(QString());
            return false;
        }
    }
    return !QFileInfo::exists(m_target) || Platform::copyPermissions(m_target, m_file, error);
}

bool TemporaryOutput::finish(QFile& source, QString* error)
{
    QString timeError;
    if (!Platform::copyModificationTime(source, m_file, &timeError))
        qDebug() << "modification time not kept" << timeError;
    return Platform::flushFile(m_file, error);
}

bool TemporaryOutput::flush(QString* error)
{
    return Platform::flushFile(m_file, error);
}

TemporaryOutput::~TemporaryOutput()
{
    if (m_committed)
        return;
    m_file.close(); // an unnamed file is gone with it
    if (!m_unnamed && !m_file.fileName().isEmpty())
        m_file.remove();
}

// The number is padded to 16 digits, so 255 ends in "00ff". removeAbandoned recognises exactly
// this form, so the two have to change together.
QString TemporaryOutput::temporaryName() const
{
    return QStringLiteral("%1/.vaultrix-%2.part")
        .arg(m_folder)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// With /save present and /save/a/b still to be made, this gives /save. The walk also ends at the
// root, whose parent is itself.
QString TemporaryOutput::folderFor(const QString& outputFolder, bool folderIsMade)
{
    QString folder = outputFolder;
    while (folderIsMade && !QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    return folder;
}

void TemporaryOutput::removeAbandoned(const QString& folder)
{
    // temporaryName's names only: ".vaultrix-", 16 lower-case hexadecimal digits, ".part".
    const auto ours = [](const QString& name) {
        const QLatin1String prefix(".vaultrix-");
        const QLatin1String suffix(".part");
        // The length has to be 10 + 16 + 5 = 31, which also keeps the index below within the name.
        if (name.size() != prefix.size() + 16 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
            return false;
        for (qsizetype i = prefix.size(); i < prefix.size() + 16; ++i) {
            const QChar c = name.at(i);
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
                return false;
        }
        return true;
    };
    const int removed = Platform::removeAbandonedFiles(folder, ours);
    if (removed > 0)
        qDebug() << "removed" << removed << "temporary files left by an interrupted run in" << folder;
}

Platform::Placed TemporaryOutput::commit(Platform::Existing existing, QString* error)
{
    if (m_unnamed) {
        // Named while still open: closed, it would be gone.
        if (m_file.error() != QFileDevice::NoError) {
            *error = m_file.errorString();
            return Platform::Placed::Failed;
        }
        const Platform::Placed placed
            = Platform::nameUnnamedFile(m_file, m_target, existing, [this] { return temporaryName(); }, error);
        if (placed != Platform::Placed::Done)
            return placed;
        m_committed = true;
        m_file.close();
        return placed;
    }
#ifdef Q_OS_WIN
    m_file.close(); // an open file cannot be renamed here
#endif
    // Catches an error still recorded on the file, so that content known to be incomplete does not
    // get the target's name.
    if (m_file.error() != QFileDevice::NoError) {
        *error = m_file.errorString();
        return Platform::Placed::Failed;
    }
    // Renamed while open elsewhere, so that its lock holds until it has its name.
    const Platform::Placed placed = Platform::moveIntoPlace(m_file.fileName(), m_target, existing, error);
    // Set only for Done: after TargetExists or Failed the destructor still has to remove the
    // temporary file.
    m_committed = placed == Platform::Placed::Done;
    m_file.close();
    return placed;
}

} // namespace Media
