#pragma once

#include "keys/keypairentry.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtTest>

// Helpers the key store tests share: the named store and its file read as text by the tests'
// own reader (never the program's), besides the Documents folder and store handle every test
// spells the same way.
namespace KeyStoreTest {

using TestHome::documentsDir;
using TestHome::documentsFile;
using TestHome::newStoreHandle;

// Asked once: every new handle syncs the store, which would flush other handles' changes
// and hide a missing flush from readStoreFile().
inline QString storePath()
{
    static const QString path = QScopedPointer<QSettings>(newStoreHandle())->fileName();
    return path;
}

// The store file as it lies on disk, keys as "Group/sub/key" with the raw value text
// (surrounding quotes removed). Reading the file, not a QSettings handle, shows what a
// crash would leave behind: handles in one process share unsaved changes.
inline QMap<QString, QString> readStoreFile()
{
    QMap<QString, QString> values;
#ifdef Q_OS_WIN
    // The store is the registry key, where every value is written at once and Qt caches
    // nothing between handles: a fresh handle shows the values as they lie there, byte arrays
    // in the text form the INI file gives them.
    const QScopedPointer<QSettings> registry(newStoreHandle());
    for (const QString& key : registry->allKeys()) {
        const QVariant value = registry->value(key);
        values.insert(key, value.typeId() == QMetaType::QByteArray
                               ? QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')')
                               : value.toString());
    }
    return values;
#endif
    QString group;
    const QList<QByteArray> lines = TestFiles::read(storePath()).split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        QString key = line.left(equals).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (group != QLatin1String("General"))
            key = group + QLatin1Char('/') + key;
        values.insert(key, value);
    }
    return values;
}

// The text held by a stored byte-array value: "@ByteArray(<Base64>)" decoded strictly.
// Empty (and a failed QVERIFY in the caller's eyes) when the value is not in that form.
inline bool decodeStoredByteArray(const QString& raw, QString* text)
{
    const QString prefix = QStringLiteral("@ByteArray(");
    if (!raw.startsWith(prefix) || !raw.endsWith(QLatin1Char(')')))
        return false;
    const QByteArray base64 = raw.mid(prefix.size(), raw.size() - prefix.size() - 1).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // Standard alphabet with padding and no line breaks: re-encoding gives the same text.
    if (decoded.decoded.toBase64() != base64)
        return false;
    *text = QString::fromUtf8(decoded.decoded);
    return true;
}

// Test key number key stored under name, its private key encrypted under password.
inline Keys::KeyPairEntry testPair(const QString& name, int key, const QString& password)
{
    return { name, TestKeys::encryptedPrivatePem(key, password), QString::fromLatin1(TestKeys::publicPem(key)) };
}

// The pairs in the store file on disk, in stored order; a key that is not a well-formed stored
// byte array reads as empty.
inline QList<Keys::KeyPairEntry> storedPairs()
{
    const QMap<QString, QString> file = readStoreFile();
    QList<Keys::KeyPairEntry> entries;
    const int size = file.value(QStringLiteral("Keypairs/size")).toInt();
    for (int i = 1; i <= size; ++i) {
        const QString element = QStringLiteral("Keypairs/%1/").arg(i);
        Keys::KeyPairEntry entry;
        entry.name = file.value(element + QStringLiteral("name"));
        decodeStoredByteArray(file.value(element + QStringLiteral("privateKey")), &entry.privateKey);
        decodeStoredByteArray(file.value(element + QStringLiteral("publicKey")), &entry.publicKey);
        entries.append(entry);
    }
    return entries;
}

inline QStringList namesOf(const QList<Keys::KeyPairEntry>& entries)
{
    QStringList names;
    for (const Keys::KeyPairEntry& entry : entries)
        names << entry.name;
    return names;
}

// Lays down a store as an earlier run of the program would have left it, through Qt's own
// settings writer.
inline void seedEntries(const QList<Keys::KeyPairEntry>& entries)
{
    QScopedPointer<QSettings> store(newStoreHandle());
    store->remove(QStringLiteral("Keypairs"));
    store->beginWriteArray(QStringLiteral("Keypairs"));
    for (int i = 0; i < entries.size(); ++i) {
        store->setArrayIndex(i);
        store->setValue(QStringLiteral("privateKey"), entries.at(i).privateKey.toUtf8().toBase64());
        store->setValue(QStringLiteral("publicKey"), entries.at(i).publicKey.toUtf8().toBase64());
        store->setValue(QStringLiteral("name"), entries.at(i).name);
    }
    store->endArray();
    store->sync();
}

// Test keys 0 to count - 1 stored as "pair1", "pair2", ... under one password, as an earlier
// run of the program left them.
inline QList<Keys::KeyPairEntry> seedPairs(int count, const QByteArray& password)
{
    QList<Keys::KeyPairEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(testPair(QStringLiteral("pair%1").arg(i + 1), i, QString::fromLatin1(password)));
    seedEntries(entries);
    return entries;
}

inline void clearStore()
{
    const QString folder = QFileInfo(storePath()).absolutePath();
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    QScopedPointer<QSettings> store(newStoreHandle());
    store->clear();
    store->sync();
}

// Tests create and delete folders in the home directory; refuse to run against a real one.
inline bool homeIsIsolated()
{
#ifdef Q_OS_WIN
    // Under Wine the profile and registry belong to a prefix made for this test alone
    // (tests/windows/wine.sh), which marks that registry with the test's temporary folder.
    const QSettings marker(QStringLiteral("HKEY_CURRENT_USER\\Software\\VaultrixTests"), QSettings::NativeFormat);
    return marker.value(QStringLiteral("root")).toString().contains(QStringLiteral("vaultrix-test."));
#else
    return qEnvironmentVariable("HOME").contains(QStringLiteral("vaultrix-test."));
#endif
}

} // namespace KeyStoreTest
