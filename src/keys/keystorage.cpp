#include "keys/keystorage.h"

#include "keys/inifile.h"
#include "keys/keymaterial.h"
#include "keys/storedarray.h"
#include "platform/filecopy.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"
#include "platform/userfiles.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <utility>

namespace Keys {

namespace {

const QString kLeftoverSuffix = QStringLiteral(".XXXXXX");

// The copy of a damaged store: all of what Qt would read, so nothing it held is lost.
KeyStorage::Snapshot snapshotOf(const QMap<QString, QVariant>& values, const QSet<QString>& cutShort,
                                const QStringList& problems)
{
    KeyStorage::Snapshot snapshot;
    Keys::StoredArrayReading reading = Keys::readStoredArray(values, cutShort);
    snapshot.entries = std::move(reading.entries);
    // Key texts that do not read are lost keys too, whatever the file around them.
    snapshot.damage = problems + reading.damage + Keys::damageOf(snapshot.entries);
    return snapshot;
}

class IniKeyStorage : public KeyStorage
{
public:
    explicit IniKeyStorage(const QSettings& store)
        : KeyStorage(Platform::namedStoreLockPath(store), store.fileName() + QStringLiteral(".damaged-"), QString())
        , m_path(store.fileName())
    {
    }

    QString location() const override { return m_path; }

    bool prepare() override { return Platform::makePrivateFolder(QFileInfo(m_path).absolutePath()); }

    Snapshot read() const override
    {
        QByteArray bytes;
        QString error;
        if (!readFile(&bytes, &error)) {
            Snapshot snapshot;
            snapshot.readable = false;
            snapshot.error = error;
            return snapshot;
        }
        const Keys::ParsedIni parsed = Keys::parseIni(bytes, Keys::kGroup);
        Snapshot snapshot = snapshotOf(parsed.group.values, parsed.group.cutShort, parsed.problems);
        snapshot.copy = bytes;
        return snapshot;
    }

    Written write(const QList<KeyPairEntry>& entries, QSettings::Status* status, QString* reason) override
    {
        *status = QSettings::AccessError;
        QByteArray bytes;
        if (!readFile(&bytes, reason))
            return Written::No;
        const QByteArray text
            = Keys::replaceIniGroup(Keys::parseIni(bytes, Keys::kGroup), Keys::kGroup, Keys::storedArrayValues(entries));

        // A new file beside the store, private from the start, that replaces it only once it
        // reads back as these entries: a full disk or a crash leaves the old store in place.
        QTemporaryFile file(m_path + kLeftoverSuffix);
        if (!file.open() || !Platform::makeOwnerOnly(file)) {
            *reason = file.errorString();
            return Written::No;
        }
        const bool written = file.write(text) == text.size() && Platform::syncToDisk(file);
        if (!written)
            *reason = file.errorString();
        file.close();

        QFile check(file.fileName());
        if (!check.open(QIODevice::ReadOnly)) {
            *reason = check.errorString();
            return Written::No;
        }
        const Keys::ParsedIni back = Keys::parseIni(check.readAll(), Keys::kGroup);
        check.close();
        const Keys::StoredArrayReading reading = Keys::readStoredArray(back.group.values, back.group.cutShort);
        // A name shared by two pairs is kept as it was, with its note.
        if (reading.entries != entries || reading.damage != Keys::sharedNames(entries)
            || !back.group.cutShort.isEmpty())
            return Written::ReadBackDiffers;
        if (!written || !Platform::renameOver(file.fileName(), m_path, reason))
            return Written::No;
        file.setAutoRemove(false);
        *status = QSettings::NoError;
        QString flushError;
        if (!Platform::flushFolder(QFileInfo(m_path).absolutePath(), &flushError))
            qCritical().noquote() << "Can't flush the folder of the key pair store:" << flushError;
        return Written::Yes;
    }

    void removeLeftovers() override
    {
        const QFileInfo store(m_path);
        const QDir folder = store.absoluteDir();
        // The name QTemporaryFile gives: the template with its six X replaced by letters and digits.
        const QRegularExpression leftover(QLatin1Char('^') + QRegularExpression::escape(store.fileName())
                                          + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
        const QStringList candidates = folder.entryList({ store.fileName() + QStringLiteral(".??????") },
                                                        QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : candidates) {
            const QString path = folder.filePath(name);
            if (!leftover.match(name).hasMatch() || !Platform::isOwnRegularFile(path))
                continue;
            if (QFile::remove(path))
                qWarning().noquote() << "Removed a key pair store left unfinished:" << path;
            else
                qCritical().noquote() << "Can't remove a key pair store left unfinished:" << path;
        }
    }

private:
    // An absent store reads as empty.
    bool readFile(QByteArray* bytes, QString* error) const
    {
        QFile file(m_path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        *bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = file.errorString();
            return false;
        }
        return true;
    }

    QString m_path;
};

// The registry (or another native store) through QSettings, which reads it afresh every time.
class SettingsKeyStorage : public KeyStorage
{
public:
    explicit SettingsKeyStorage(const QSettings& store)
        : KeyStorage(Platform::namedStoreLockPath(store),
                     QFileInfo(Platform::namedStoreLockPath(store)).absolutePath() + QLatin1Char('/')
                         + store.applicationName() + QStringLiteral(".damaged-"),
                     QStringLiteral(".ini"))
        , m_location(store.fileName())
    {
    }

    QString location() const override { return m_location; }

    bool prepare() override { return Platform::makePrivateFolder(QFileInfo(lockPath()).absolutePath()); }

    Snapshot read() const override
    {
        const std::unique_ptr<QSettings> settings = Platform::openNamedStore();
        QMap<QString, QVariant> values;
        settings->beginGroup(Keys::kGroup);
        for (const QString& key : settings->allKeys())
            values.insert(key, settings->value(key));
        settings->endGroup();
        Snapshot snapshot = snapshotOf(values, {}, {});
        QList<std::pair<QString, QVariant>> all;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            all.append({ it.key(), it.value() });
        snapshot.copy = Keys::replaceIniGroup(Keys::ParsedIni(), Keys::kGroup, all);
        return snapshot;
    }

    Written write(const QList<KeyPairEntry>& entries, QSettings::Status* status, QString* reason) override
    {
        {
            const std::unique_ptr<QSettings> settings = Platform::openNamedStore();
            settings->remove(Keys::kGroup);
            settings->beginGroup(Keys::kGroup);
            for (const auto& [key, value] : Keys::storedArrayValues(entries))
                settings->setValue(key, value);
            settings->endGroup();
            settings->sync();
            *status = settings->status();
            if (*status != QSettings::NoError) {
                *reason = QStringLiteral("the settings store refuses the change");
                return Written::No;
            }
        }
        // Key texts that were unreadable before are written as they were and read so again.
        const Snapshot back = read();
        // A name shared by two pairs is kept with its note, as are key texts that do not read.
        return back.entries == entries
                && back.damage == Keys::sharedNames(entries) + Keys::damageOf(entries)
            ? Written::Yes
            : Written::ReadBackDiffers;
    }

private:
    QString m_location;
};

} // namespace

KeyStorage::KeyStorage(QString lockPath, QString copyStem, QString copySuffix)
    : m_lockPath(std::move(lockPath))
    , m_copyStem(std::move(copyStem))
    , m_copySuffix(std::move(copySuffix))
{
}

std::unique_ptr<KeyStorage> KeyStorage::create(const QSettings& store)
{
    if (Platform::namedStoreIsIniFile())
        return std::make_unique<IniKeyStorage>(store);
    return std::make_unique<SettingsKeyStorage>(store);
}

QString KeyStorage::keepCopy(const Snapshot& snapshot) const
{
    const QFileInfo stem(m_copyStem);
    const QDir folder = stem.absoluteDir();
    const QStringList earlier = folder.entryList({ stem.fileName() + QLatin1Char('*') + m_copySuffix }, QDir::Files, QDir::Name);
    for (const QString& name : earlier) {
        QFile file(folder.filePath(name));
        if (file.size() == snapshot.copy.size() && file.open(QIODevice::ReadOnly) && file.readAll() == snapshot.copy)
            return file.fileName();
    }
    const QString base = m_copyStem + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = base + m_copySuffix;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("-%1").arg(n) + m_copySuffix;
    // Mode 0600 from before the first byte, written whole and its folder flushed; never over a
    // copy another process kept meanwhile. The store beside it is on the same medium, so one
    // without file modes exposes nothing the store did not.
    bool readableByOthers = false;
    QString error;
    // Where the store is the registry, the folder of its lock and copies is made by the first
    // change, which a store found damaged may never have seen here.
    if (!folder.exists() && !Platform::makePrivateFolder(folder.absolutePath())) {
        qCritical().noquote() << "Can't make the folder of the copy of the damaged key pair store:" << folder.absolutePath();
        return QString();
    }
    if (Platform::writeUserFile(path, snapshot.copy, true, false, &readableByOthers, &error) == Platform::UserFileWrite::Written)
        return path;
    qCritical().noquote() << "Can't write the copy of the damaged key pair store:" << path << error;
    return QString();
}

} // namespace Keys
