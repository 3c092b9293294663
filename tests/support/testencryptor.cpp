/*
 * Builds encrypted files in memory or straight on disk from a recipe of recipients, content key,
 * IV and seed. The key and IV are worked out separately for the head and for the trailer, so both
 * steps must get the same recipe or the wrapped key won't open the head. Failures in OpenSSL
 * travel up as empty arrays, which end in an empty result or false. OAEP padding is random, so two
 * runs with one seed differ in the wrapped parts of their slots.
 */
#include "testencryptor.h"

#include "testfiles.h"
#include "testkeys.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace {
struct KeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Exactly size bytes: a 40-byte key is cut to 32 and a 5-byte one gets 27 zero bytes, so OpenSSL
// does not read past the buffer.
QByteArray sized(const QByteArray& value, int size)
{
    QByteArray result = value.left(size);
    result.append(QByteArray(size - result.size(), '\0'));
    return result;
}

QByteArray encryptHead(const QByteArray& head, const QByteArray& key, const QByteArray& iv)
{
    // Padding is off, so only whole blocks can be encrypted: of a 100-byte head 96 bytes are, and
    // the last 4 are appended in plain.
    const qsizetype blocks = head.size() / 16 * 16;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    const QByteArray key32 = sized(key, 32);
    const QByteArray iv16 = sized(iv, 16);
    QByteArray out(blocks + 16, Qt::Uninitialized);
    int updateSize = 0;
    int finalSize = 0;
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                              reinterpret_cast<const unsigned char*>(key32.constData()),
                              reinterpret_cast<const unsigned char*>(iv16.constData()))
            != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1
        || EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &updateSize,
                             reinterpret_cast<const unsigned char*>(head.constData()), int(blocks))
            != 1
        || EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + updateSize, &finalSize)
            != 1) {
        return {};
    }
    out.truncate(updateSize + finalSize);
    return out + head.mid(blocks);
}

QByteArray contentKeyOf(const TestEncryptor::Recipe& recipe)
{
    // Depends on the recipe alone, so repeated calls agree. Seed 1 draws the key from 3, the IV
    // from 4 and the slot filler from 5, which keeps the three streams apart.
    return recipe.contentKey.isEmpty() ? TestEncryptor::pseudoRandomBytes(32, recipe.seed * 2 + 1) : recipe.contentKey;
}

QByteArray contentIvOf(const TestEncryptor::Recipe& recipe)
{
    return recipe.contentIv.isEmpty() ? TestEncryptor::pseudoRandomBytes(16, recipe.seed * 2 + 2) : recipe.contentIv;
}
} // namespace

TestEncryptor::Recipe TestEncryptor::forKeys(const QList<EVP_PKEY*>& recipients, quint32 seed)
{
    Recipe recipe;
    recipe.seed = seed;
    for (EVP_PKEY* key : recipients)
        recipe.keySlots.append(Slot{ key, {} });
    return recipe;
}

QByteArray TestEncryptor::wrap(EVP_PKEY* recipient, const QByteArray& plain)
{
    std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new(recipient, nullptr));
    size_t size = 0;
    // The encrypt call without an output buffer only asks for the size needed. Plain text that
    // OAEP has no room for ends in an empty result: with a 256-byte modulus the most is 256 - 2 *
    // 32 - 2 = 190 bytes.
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0
        || EVP_PKEY_encrypt(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(plain.constData()),
                            size_t(plain.size()))
            <= 0) {
        return {};
    }
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                         reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()))
        <= 0) {
        return {};
    }
    out.truncate(qsizetype(size));
    return out;
}

QByteArray TestEncryptor::trailer(const Recipe& recipe)
{
    // Unused slots and their identifiers are filler that matches no key.
    QByteArray result = pseudoRandomBytes(kTrailerSize, recipe.seed * 2 + 3);
    const QByteArray key = contentKeyOf(recipe);
    const QByteArray iv = contentIvOf(recipe);
    // Slot 1 starts at 518, with its wrapped IV at 774 and its identifier at 1030. Entries past
    // the third are ignored.
    for (int i = 0; i < recipe.keySlots.size() && i < 3; ++i) {
        const Slot& slot = recipe.keySlots.at(i);
        if (!slot.recipient)
            continue;
        const QByteArray wrappedKey = wrap(slot.recipient, key);
        const QByteArray wrappedIv = wrap(slot.recipient, iv);
        const QByteArray identifier = slot.identifier.isEmpty() ? TestKeys::identifier(slot.recipient) : slot.identifier;
        // Fixed sizes keep the layout intact: wrapped values of 256 bytes mean a 2048-bit RSA key,
        // and another size makes the whole trailer fail.
        if (wrappedKey.size() != 256 || wrappedIv.size() != 256 || identifier.size() != 6)
            return {};
        result.replace(kSlotSize * i, 256, wrappedKey);
        result.replace(kSlotSize * i + 256, 256, wrappedIv);
        result.replace(kSlotSize * i + 512, 6, identifier);
    }
    return result;
}

QByteArray TestEncryptor::encrypt(const QByteArray& plain, const Recipe& recipe)
{
    const QByteArray head = encryptHead(plain.left(kHeadSize), contentKeyOf(recipe), contentIvOf(recipe));
    const QByteArray keySlots = trailer(recipe);
    // When there is plain text, a failed head comes back empty and misses the expected size. A
    // 60000-byte plain text gives 51200 + 8800 + 1554 = 61554 bytes.
    if (keySlots.isEmpty() || head.size() != qMin<qsizetype>(plain.size(), kHeadSize))
        return {};
    return head + plain.mid(kHeadSize) + keySlots;
}

QByteArray TestEncryptor::encrypt(const QByteArray& plain, const QList<EVP_PKEY*>& recipients, quint32 seed)
{
    return encrypt(plain, forKeys(recipients, seed));
}

bool TestEncryptor::encryptToFile(const QString& path, const QByteArray& plain, const Recipe& recipe)
{
    const QByteArray data = encrypt(plain, recipe);
    return !data.isEmpty() && TestFiles::write(path, data);
}

bool TestEncryptor::writeSparse(const QString& path, const QByteArray& plainHead, qint64 bodySize,
                                const QByteArray& bodyTail, const Recipe& recipe)
{
    if (plainHead.size() != kHeadSize || bodyTail.size() > bodySize)
        return false;
    const QByteArray head = encryptHead(plainHead, contentKeyOf(recipe), contentIvOf(recipe));
    const QByteArray keySlots = trailer(recipe);
    QFile file(path);
    // The file is opened last, so a failed encryption leaves an existing one untouched.
    if (head.size() != kHeadSize || keySlots.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // With a body of 1000000 bytes and a tail of 10, the seek goes to 1051190 and the slots start
    // at 1051200; the skipped range reads as zeros.
    const qint64 bodyEnd = kHeadSize + bodySize;
    return file.write(head) == head.size() && file.seek(bodyEnd - bodyTail.size())
           && file.write(bodyTail) == bodyTail.size() && file.write(keySlots) == keySlots.size() && file.flush();
}

bool TestEncryptor::writeLarge(const QString& path, qint64 plainSize, const Recipe& recipe)
{
    if (plainSize < kHeadSize)
        return false;
    const QByteArray head
        = encryptHead(pseudoRandomBytes(kHeadSize, recipe.seed), contentKeyOf(recipe), contentIvOf(recipe));
    const QByteArray keySlots = trailer(recipe);
    QFile file(path);
    if (head.size() != kHeadSize || keySlots.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(head) != head.size()) {
        return false;
    }
    QRandomGenerator generator(recipe.seed);
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    // Of 5000000 bytes 4948800 are left after the head: one full chunk of 4194304, then 754496
    // from a chunk that is again filled whole.
    for (qint64 left = plainSize - kHeadSize; left > 0;) {
        const qint64 size = qMin<qint64>(left, chunk.size());
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk.constData(), size) != size)
            return false;
        left -= size;
    }
    return file.write(keySlots) == keySlots.size() && file.flush();
}

QByteArray TestEncryptor::pseudoRandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    qsizetype at = 0;
    for (; at + 4 <= size; at += 4) {
        const quint32 value = generator.generate();
        memcpy(data.data() + at, &value, 4);
    }
    // Leftover bytes take one draw each and keep its low eight bits: size 6 uses one value for
    // four bytes and two more for the rest.
    for (; at < size; ++at)
        data[at] = char(generator.generate());
    return data;
}

QByteArray TestEncryptor::sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray TestEncryptor::fileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty file still gives a 32-byte digest, so an empty result means the file couldn't be
    // opened or read.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}
