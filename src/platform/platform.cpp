/*
 * Answers the program's questions about its surroundings: interface language, stream encoding,
 * standard folders, path spelling and the settings store. Off Windows the language comes from
 * environment variables, reduced to one locale name and looked up in a table. The store functions
 * belong together: openNamedStore() gives the settings object, from which the lock path and the
 * file to make private are then derived.
 */
#include "platform/platform.h"

#include "platform/privatefiles.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

#include <QDir>

namespace Platform {

namespace {

// Rows are searched from the top and the first match wins, so a language's AnyTerritory row has to
// follow its rows for single territories.
struct LanguageId
{
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's primary identifier
    quint16 id;
};

// Only 1033 and 1041 change behaviour; the others let a non-English, non-Japanese
// desktop be told apart from one that reported nothing.
const LanguageId kLanguageIds[] = {
    { QLocale::English, QLocale::UnitedStates, 1033 },
    { QLocale::English, QLocale::UnitedKingdom, 2057 },
    { QLocale::English, QLocale::Australia, 3081 },
    { QLocale::English, QLocale::Canada, 4105 },
    { QLocale::English, QLocale::AnyTerritory, 1033 },
    { QLocale::Japanese, QLocale::AnyTerritory, 1041 },
    { QLocale::Chinese, QLocale::Taiwan, 1028 },
    { QLocale::Chinese, QLocale::China, 2052 },
    { QLocale::Chinese, QLocale::HongKong, 3076 },
    { QLocale::Chinese, QLocale::AnyTerritory, 2052 },
    { QLocale::French, QLocale::AnyTerritory, 1036 },
    { QLocale::German, QLocale::AnyTerritory, 1031 },
    { QLocale::Spanish, QLocale::AnyTerritory, 3082 },
    { QLocale::Italian, QLocale::AnyTerritory, 1040 },
    { QLocale::Korean, QLocale::AnyTerritory, 1042 },
    { QLocale::Portuguese, QLocale::AnyTerritory, 1046 },
    { QLocale::Russian, QLocale::AnyTerritory, 1049 },
};

#ifndef Q_OS_WIN
// The first locale named by the variables Qt consults for user-interface languages.
QString localeNameFromEnvironment()
{
    const QString language = qEnvironmentVariable("LANGUAGE");
    if (!language.isEmpty()) {
        // LANGUAGE is a list such as "de:en", of which only the first name is used; later ones are
        // not tried even if the first is not in the table. A value of colons alone falls through
        // to the other variables.
        const QString first = language.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
        if (!first.isEmpty())
            return first;
    }
    // The order is the usual precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. An
    // empty value counts as unset.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}
#endif

} // namespace

quint16 languageIdForLocaleName(const QString& name)
{
    // Drops the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
    const QString bare = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (bare.isEmpty() || bare == QLatin1String("C") || bare == QLatin1String("POSIX"))
        return 0;
    const QLocale locale(bare);
    // QLocale falls back to the C locale for a name it does not know, so this means unknown, not
    // English.
    if (locale.language() == QLocale::C)
        return 0;
    // A name without a territory ("ja") must not pick up the territory QLocale fills in.
    const bool hasTerritory = bare.contains(QLatin1Char('_')) || bare.contains(QLatin1Char('-'));
    for (const LanguageId& entry : kLanguageIds) {
        if (entry.language != locale.language())
            continue;
        // "en_GB" gives 2057, while "en" and "en_NZ" pass over the territory rows and reach 1033.
        // "zh" gives 2052, whatever territory QLocale assumed for it.
        if (entry.territory == QLocale::AnyTerritory || (hasTerritory && entry.territory == locale.territory()))
            return entry.id;
    }
    return 0;
}

quint16 uiLanguageId()
{
#ifdef Q_OS_WIN
    return GetUserDefaultUILanguage();
#else
    return languageIdForLocaleName(localeNameFromEnvironment());
#endif
}

QByteArray streamText(const QString& text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    return text.toLocal8Bit();
#endif
}

void useUtf8Console()
{
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
}

QString documentsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString publicKeyFolder()
{
#ifdef Q_OS_WIN
    // Not verified: a missing folder is made by the writer, or its absence reported, as elsewhere.
    wchar_t* path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // The buffer is to be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(path);
    if (!folder.isEmpty())
        return folder;
#endif
    return QDir::fromNativeSeparators(QDir::homePath()) + QStringLiteral("/Documents");
}

// Compares spelling only and touches no disk: a relative and an absolute path to the same file
// give different keys, so callers should pass paths in one form.
QString fileNameKey(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toCaseFolded();
#else
    return path;
#endif
}

#ifdef Q_OS_WIN
std::wstring win32Path(const QString& path)
{
    // The prefix turns off the system's own clean-up of ".", ".." and "/", so it is done here.
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")) || native.startsWith(QLatin1String("\\\\.\\")))
        return native.toStdWString();
    // A share such as \\server\share\a becomes \\?\UNC\server\share\a, mid(2) dropping its two
    // leading backslashes; C:\a becomes \\?\C:\a.
    if (native.startsWith(QLatin1String("\\\\")))
        native = QLatin1String("\\\\?\\UNC\\") + native.mid(2);
    else
        native.prepend(QLatin1String("\\\\?\\"));
    return native.toStdWString();
}
#endif

std::unique_ptr<QSettings> openNamedStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VELD"),
                                       QStringLiteral("Vaultrix"));
}

bool namedStoreIsIniFile()
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return false;
#else
    return true;
#endif
}

QString namedStoreLockPath(const QSettings& store)
{
    if (namedStoreIsIniFile())
        return store.fileName() + QStringLiteral(".lock");
    // Here fileName() need not name a file beside which a lock could lie (on Windows it is a
    // registry path), so the lock's path is built from the store's organization and application
    // names. The folder is not created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
           + store.organizationName() + QLatin1Char('/') + store.applicationName() + QStringLiteral(".keys.lock");
}

void keepNamedStorePrivate(const QSettings& store)
{
    // Without this check, makePrivateFolder() would create the folder for a store that has never
    // been written.
    if (!namedStoreIsIniFile() || !QFileInfo::exists(store.fileName()))
        return;
    // The folder is closed to others first, then the file. Both results are ignored, so a caller
    // does not learn of a failure.
    makePrivateFolder(QFileInfo(store.fileName()).absolutePath());
    makeOwnerOnly(store.fileName());
}

} // namespace Platform
