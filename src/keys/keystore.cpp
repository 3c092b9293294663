#include "keys/keystore.h"

#include "media/mediakeys.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>

namespace {

// Unbuffered, so that a short write (disk full) shows in write()'s result: a buffered save
// file flushes at commit, where a partly written file still counts as committed.
constexpr QIODevice::OpenMode kSaveMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

const QString kKeypairsKey = QStringLiteral("Keypairs");
const QString kNameKey = QStringLiteral("name");
const QString kPrivateKeyKey = QStringLiteral("privateKey");
const QString kPublicKeyKey = QStringLiteral("publicKey");

constexpr int kKeyBits = 2048;
constexpr int kMaxNameLength = 40;

// Nothing is validated here: a damaged private key only fails when it is opened for decryption.
QList<KeyPairEntry> readEntries(QSettings& settings)
{
    QList<KeyPairEntry> entries;
    const int size = settings.beginReadArray(kKeypairsKey);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        KeyPairEntry entry;
        entry.name = settings.value(kNameKey).toString();
        entry.privateKey = QString::fromUtf8(QByteArray::fromBase64(settings.value(kPrivateKeyKey).toByteArray()));
        entry.publicKey = QString::fromUtf8(QByteArray::fromBase64(settings.value(kPublicKeyKey).toByteArray()));
        entries.append(entry);
    }
    settings.endArray();
    return entries;
}

// Whether the store file holds exactly these entries. Qt's file-based store reports a file cut
// short by a full disk as written, which would lose every key at the next start; reading a copy
// gives a handle that does not share the writer's cache. The registry reports its own failures.
bool storeFileHolds(const QSettings& store, const QList<KeyPairEntry>& entries)
{
    const QString path = store.fileName();
    if (!QFileInfo(path).isFile())
        return true;
    QTemporaryDir dir;
    const QString copyPath = dir.filePath(QStringLiteral("store"));
    if (!dir.isValid() || !QFile::copy(path, copyPath))
        return false;
    QSettings copy(copyPath, store.format());
    return readEntries(copy) == entries;
}

enum class FileWrite { Written, NotOpened, NotWritten };

// The target is replaced only once the whole key is on disk; on failure it stays as it was.
// A file that cannot be opened is left to the caller to report.
FileWrite writePublicKeyFile(const QString& path, const QByteArray& pem)
{
    QSaveFile file(path);
    if (!file.open(kSaveMode))
        return FileWrite::NotOpened;
    if (file.write(pem) != pem.size() || !file.commit()) {
        qCritical() << "Can't write public key file: " << file.errorString() << __FILE__ << __LINE__;
        return FileWrite::NotWritten;
    }
    return FileWrite::Written;
}

QByteArray readAll(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || !data)
        return QByteArray();
    return QByteArray(data, static_cast<qsizetype>(length));
}

} // namespace

KeyStore::KeyStore()
    : m_settings(Platform::openNamedStore())
{
    m_entries = readEntries(*m_settings);
}

KeyStore::~KeyStore()
{
    // A rewrite that failed is tried once more, so that the next start does not find a store
    // that lacks keys or was cut short.
    if (m_storeUnsaved)
        save();
}

QStringList KeyStore::names() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const KeyPairEntry& entry : m_entries)
        names.append(entry.name);
    return names;
}

QStringList KeyStore::sortedNames() const
{
    QStringList sorted = names();
    // QString's operator< compares UTF-16 code units, case-sensitively.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

int KeyStore::indexOf(const QString& name) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).name == name)
            return i;
    }
    return -1;
}

QString KeyStore::privateKey(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QString() : m_entries.at(index).privateKey;
}

QString KeyStore::publicKey(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QString() : m_entries.at(index).publicKey;
}

bool KeyStore::isValidName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
}

bool KeyStore::remove(const QString& name)
{
    const int index = indexOf(name);
    if (index < 0)
        return false;
    m_entries.removeAt(index);
    save();
    return true;
}

bool KeyStore::save()
{
    // QSettings keeps reporting the first error it ever met; a fresh handle on the same store
    // lets this rewrite report its own outcome. Unwritten changes live in the shared store cache.
    if (m_settings->status() != QSettings::NoError)
        m_settings = Platform::openNamedStore();

    m_settings->remove(kKeypairsKey);
    m_settings->beginWriteArray(kKeypairsKey);
    for (int i = 0; i < m_entries.size(); ++i) {
        const KeyPairEntry& entry = m_entries.at(i);
        m_settings->setArrayIndex(i);
        m_settings->setValue(kPrivateKeyKey, entry.privateKey.toUtf8().toBase64());
        m_settings->setValue(kPublicKeyKey, entry.publicKey.toUtf8().toBase64());
        m_settings->setValue(kNameKey, entry.name);
    }
    m_settings->endArray();

    // Flushed now rather than on Qt's own schedule: a crash in between would lose a private key
    // whose public key may already be on its way to the camera.
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        qCritical() << "Can't write key pair store: " << status << __FILE__ << __LINE__;
        m_storeUnsaved = true;
        return false;
    }
    if (!storeFileHolds(*m_settings, m_entries)) {
        qCritical() << "Can't write key pair store: " << "read back differs" << __FILE__ << __LINE__;
        m_storeUnsaved = true;
        return false;
    }
    m_storeUnsaved = false;
    return true;
}

unsigned long KeyStore::generate(const QString& name, const QString& pass, const std::function<void()>& taken)
{
    // The name becomes part of a file path; outside the rule it could point out of Documents.
    if (!isValidName(name)) {
        qDebug() << "Key pair name not allowed:" << name;
        return kFailure;
    }
    if (indexOf(name) >= 0) {
        qDebug() << "This key pair name already exist";
        return kFailure;
    }

    // Stale entries would hide the code of this failure.
    ERR_clear_error();
    const MediaFile::PrivateKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kKeyBits)));
    if (!key) {
        qCritical() << "Failed to generate key pair: " << __FILE__ << __LINE__;
        return ERR_get_error();
    }

    // The pass phrase is the password's UTF-8 bytes; decryption passes the same bytes.
    const QByteArray passBytes = pass.toUtf8();
    const OpenSsl::Bio privateBio(BIO_new(BIO_s_mem()));
    const OpenSsl::Bio publicBio(BIO_new(BIO_s_mem()));
    if (!privateBio || !publicBio
        || PEM_write_bio_PKCS8PrivateKey(privateBio.get(), key.get(), EVP_aes_256_cbc(), passBytes.constData(),
                                         static_cast<int>(passBytes.size()), nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
        qCritical() << "Failed to write key pair: " << __FILE__ << __LINE__;
        return ERR_get_error();
    }
    const QByteArray privatePem = readAll(privateBio.get());
    const QByteArray publicPem = readAll(publicBio.get());
    if (privatePem.isEmpty() || publicPem.isEmpty()) {
        qCritical() << "Failed to write key pair: " << __FILE__ << __LINE__;
        return kFailure;
    }

    m_entries.append(KeyPairEntry { name, QString::fromUtf8(privatePem), QString::fromUtf8(publicPem) });
    const bool saved = save();
    if (taken)
        taken();
    if (!saved) {
        // No public key goes out while its private key may never reach the disk.
        return kFailure;
    }

    const QString path = QDir::fromNativeSeparators(QDir::homePath()) + QStringLiteral("/Documents/") + name
                         + QStringLiteral(".PEM");
    const FileWrite written = writePublicKeyFile(path, publicPem);
    if (written == FileWrite::NotOpened)
        qCritical() << "Can't open file in write only mode: " << __FILE__ << __LINE__;
    return written == FileWrite::Written ? 1 : kFailure;
}

bool KeyStore::exportPublicKey(const QString& name, const QString& path) const
{
    const int index = indexOf(name);
    if (index < 0)
        return false;
    return writePublicKeyFile(path, m_entries.at(index).publicKey.toLocal8Bit()) == FileWrite::Written;
}
