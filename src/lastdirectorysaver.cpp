#include "lastdirectorysaver.h"

#include "platform/platform.h"

#include <QDir>

namespace {
const QString kLastDirectoryKey = QStringLiteral("lastDirectory");
}

LastDirectorySaver::LastDirectorySaver(QObject* parent)
    : QObject(parent)
    , m_settings(Platform::openNamedStore())
{
}

QString LastDirectorySaver::loadLastDirectory()
{
    const QString documents = Platform::documentsPath();
    const QString path = m_settings->value(kLastDirectoryKey, documents).toString();
    if (path.isEmpty() || !QDir(path).exists())
        return documents;
    return path;
}

void LastDirectorySaver::saveLastDirectory(const QString& path)
{
    m_settings->setValue(kLastDirectoryKey, path);
    // The key pairs share this store: it is written now, so that it is made private at once.
    m_settings->sync();
    Platform::keepNamedStorePrivate(*m_settings);
}
