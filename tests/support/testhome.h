#pragma once

#include <QDir>
#include <QSettings>
#include <QString>

// Where the program keeps things in the (isolated) home directory, spelt out by the tests
// themselves rather than asked of the code they test.
namespace TestHome {

// The Documents folder, where a generated pair's public key file goes.
inline QString documentsDir()
{
    return QDir::homePath() + QStringLiteral("/Documents");
}

// The public key file of the named pair in the Documents folder.
inline QString documentsFile(const QString& name)
{
    return documentsDir() + QLatin1Char('/') + name + QStringLiteral(".PEM");
}

// A new handle on the program's named store in its native format, whatever the application
// default is; the caller owns it.
inline QSettings* newStoreHandle()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VELD"), QStringLiteral("Vaultrix"));
}

} // namespace TestHome
