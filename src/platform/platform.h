#pragma once

#include <QString>

#include <memory>
#ifdef Q_OS_WIN
#include <string>
#endif

class QSettings;

// The few facts the program takes from the operating system, in one place so that the
// rest of the code reads the same on every platform.
namespace Platform {

// The user-interface language as a Windows language identifier (1033 English (United States),
// 1041 Japanese, ...). Off Windows it is derived from the locale environment; 0 when unknown.
quint16 uiLanguageId();

// Maps a locale name such as "ja_JP" or "en_GB.UTF-8" to its Windows language identifier, 0 if unknown.
quint16 languageIdForLocaleName(const QString& name);

// The bytes a program writes to its standard streams for text: UTF-8 on Windows, whose ANSI code
// page cannot hold Japanese names and messages (see useUtf8Console()), the locale's encoding
// elsewhere.
QByteArray streamText(const QString& text);

// On Windows, has the console show what streamText() writes as UTF-8; nothing elsewhere.
void useUtf8Console();

// The user's writable Documents folder as the platform reports it.
QString documentsPath();

// The folder generation and import write a pair's public key file into, with forward slashes:
// on Windows the Documents known folder (wherever the user has moved it, to OneDrive say, and
// given even when it is missing); elsewhere the home folder's "Documents".
QString publicKeyFolder();

// The key under which two paths name one file as far as their spelling goes: on Windows, whose
// file systems (NTFS, FAT, exFAT) ignore letter case, the case-folded path; elsewhere the path.
QString fileNameKey(const QString& path);

#ifdef Q_OS_WIN
// The path for a Win32 call of the program's own: absolute, cleaned, backslashes, with the
// \\?\ prefix (\\?\UNC\ for a share), which lifts the limit of 260 characters (MAX_PATH)
// whatever the system's long-path setting. Qt's own file calls add it themselves.
std::wstring win32Path(const QString& path);
#endif

// The store of the key pairs and the last-used folder, in the platform's native format (on Windows
// the user's registry branch). Named explicitly: the application's default format does not apply.
std::unique_ptr<QSettings> openNamedStore();

// Whether the named store is an INI file (Linux and other Unix systems) rather than the registry
// or a property list.
bool namedStoreIsIniFile();

// The lock file that serialises rewrites of the named store between processes. For an INI store
// it is the lock Qt's own settings writer takes, so that no settings write of another process
// falls between the reading and the replacing of the file.
QString namedStoreLockPath(const QSettings& store);

// After a write through Qt's settings writer, which creates the file readable by all: the
// named store's file gets mode 0600 and its folder 0700 (for an INI store; nothing otherwise).
void keepNamedStorePrivate(const QSettings& store);

} // namespace Platform
