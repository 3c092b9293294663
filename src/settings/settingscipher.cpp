#include "settings/settingscipher.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

const unsigned char* uchars(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// The failed call's reasons are dropped from OpenSSL's queue, so that they are not taken for
// those of a later, unrelated failure.
QString openSslFailure(const char* warning)
{
    ERR_clear_error();
    qWarning().noquote() << warning;
    return QString();
}

} // namespace

SettingsCipher::SettingsCipher(const QByteArray& key)
    : m_encryptionContext(EVP_CIPHER_CTX_new())
    , m_decryptionContext(EVP_CIPHER_CTX_new())
    , m_key(key)
{
}

SettingsCipher::SettingsCipher(const QString& keyText)
    : SettingsCipher(QByteArray::fromBase64(keyText.toLatin1()))
{
}

SettingsCipher::~SettingsCipher()
{
    // The key copy must not linger in freed memory.
    m_key.fill('\0');
}

QString SettingsCipher::encryptText(const QString& text)
{
    if (m_key.size() != KeySize || !m_encryptionContext) {
        qWarning().noquote() << "Settings cipher: the key is not" << KeySize << "bytes long";
        return QString();
    }
    const QByteArray value = text.toUtf8();
    if (value.size() > MaxTextBytes) {
        qWarning().noquote() << "Settings cipher: a value of" << value.size()
                             << "UTF-8 bytes is over the limit of" << MaxTextBytes << "and is not stored";
        return QString();
    }

    const QByteArray iv = randomBytes(IvSize);
    QByteArray out(IvSize + value.size() + IvSize, Qt::Uninitialized);
    std::copy(iv.cbegin(), iv.cend(), out.begin());
    auto* cipherText = reinterpret_cast<unsigned char*>(out.data() + IvSize);
    int updateLength = 0;
    int finalLength = 0;
    const bool ok =
        EVP_EncryptInit_ex(m_encryptionContext.get(), EVP_aes_256_cbc(), nullptr, uchars(m_key), uchars(iv)) == 1
        && EVP_EncryptUpdate(m_encryptionContext.get(), cipherText, &updateLength, uchars(value), int(value.size()))
            == 1
        && EVP_EncryptFinal_ex(m_encryptionContext.get(), cipherText + updateLength, &finalLength) == 1;
    if (!ok)
        return openSslFailure("Settings cipher: enciphering failed");
    out.truncate(IvSize + updateLength + finalLength);
    return QString::fromLatin1(out.toBase64());
}

QString SettingsCipher::decryptText(const QString& stored)
{
    if (m_key.size() != KeySize || !m_decryptionContext) {
        qWarning().noquote() << "Settings cipher: the key is not" << KeySize << "bytes long";
        return QString();
    }
    if (stored.size() > BufferSize) {
        qWarning().noquote() << "Settings cipher: a stored value of" << stored.size()
                             << "characters is over the limit of" << BufferSize;
        return QString();
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        qWarning().noquote() << "Settings cipher: the stored value is not valid base64";
        return QString();
    }
    const QByteArray& bytes = decoded.decoded;
    if (bytes.size() < IvSize) {
        qWarning().noquote() << "Settings cipher: the stored value is shorter than its" << IvSize << "byte IV";
        return QString();
    }

    const int cipherLength = int(bytes.size()) - IvSize;
    QByteArray plain(cipherLength + IvSize, Qt::Uninitialized);
    auto* plainText = reinterpret_cast<unsigned char*>(plain.data());
    int updateLength = 0;
    int finalLength = 0;
    const bool initialised =
        EVP_DecryptInit_ex(m_decryptionContext.get(), EVP_aes_256_cbc(), nullptr, uchars(m_key), uchars(bytes)) == 1
        && EVP_DecryptUpdate(m_decryptionContext.get(), plainText, &updateLength, uchars(bytes) + IvSize, cipherLength)
            == 1;
    if (!initialised)
        return openSslFailure("Settings cipher: deciphering failed");
    // A wrong key or a damaged value shows as bad padding; none of its text is taken.
    if (EVP_DecryptFinal_ex(m_decryptionContext.get(), plainText + updateLength, &finalLength) != 1) {
        plain.fill('\0');
        return openSslFailure("Settings cipher: the stored value fails the padding check");
    }
    plain.truncate(updateLength + finalLength);
    const int zero = int(plain.indexOf('\0'));
    if (zero >= 0)
        plain.truncate(zero);
    const QString text = QString::fromUtf8(plain);
    plain.fill('\0');
    return text;
}

QString SettingsCipher::keyText() const
{
    return QString::fromLatin1(m_key.toBase64());
}

QByteArray SettingsCipher::randomBytes(int count)
{
    QByteArray bytes;
    if (count <= 0)
        return bytes;
    bytes.resize(count);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(source->generate() >> 24);
    return bytes;
}

QString SettingsCipher::generateKeyText(int bits)
{
    int length = bits / 8;
    if (bits % 8 != 0) {
        qDebug() << "invalid key length";
        length = KeySize;
    }
    return QString::fromLatin1(randomBytes(length).toBase64());
}

QString SettingsCipher::keyFilePath()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/settings-cipher.key");
}

namespace {

bool readKeyFile(const QString& path, QByteArray& key, QString& errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(SettingsCipher::KeySize + 1);
    if (bytes.size() != SettingsCipher::KeySize) {
        errorText = QStringLiteral("the key file %1 does not hold %2 bytes").arg(path).arg(SettingsCipher::KeySize);
        return false;
    }
    key = bytes;
    return true;
}

} // namespace

bool SettingsCipher::loadOrCreateKey(const QString& path, QByteArray& key, QString& errorText)
{
    if (QFileInfo::exists(path))
        return readKeyFile(path, key, errorText);

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        errorText = QStringLiteral("cannot create the folder of the key file %1").arg(path);
        return false;
    }
    QFile file(path);
    // NewOnly: never replace a key that appeared meanwhile, values enciphered under it would be lost.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (QFileInfo::exists(path))
            return readKeyFile(path, key, errorText);
        errorText = QStringLiteral("cannot create the key file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = randomBytes(KeySize);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        errorText = QStringLiteral("cannot write the key file %1").arg(path);
        return false;
    }
    key = bytes;
    return true;
}

bool SettingsCipher::configuredKey(QByteArray& key, QString& errorText)
{
    struct Configured
    {
        bool loaded = false;
        bool usable = false;
        QByteArray key;
        QString errorText;
    };
    static Configured configured;
    if (!configured.loaded) {
        configured.loaded = true;
        configured.usable = loadOrCreateKey(keyFilePath(), configured.key, configured.errorText);
    }
    key = configured.key;
    errorText = configured.errorText;
    return configured.usable;
}
