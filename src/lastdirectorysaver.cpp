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
}
