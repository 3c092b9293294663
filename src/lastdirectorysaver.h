#pragma once

#include <QObject>
#include <QSettings>

#include <memory>

// Remembers the folder last used in a file dialog. File selection and public key export
// each keep an instance; both read and write the same key, so they share one folder.
class LastDirectorySaver : public QObject
{
    Q_OBJECT

public:
    explicit LastDirectorySaver(QObject* parent = nullptr);

    // The remembered folder, or the Documents folder when none is stored or it is gone.
    QString loadLastDirectory();
    void saveLastDirectory(const QString& path);

private:
    std::unique_ptr<QSettings> m_settings;
};
