#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/types.h>

// Makes encrypted media the way the camera does, so tests can build inputs for keys they made:
// [51200-byte AES-256-CBC head, no padding][plain body][three 518-byte key slots]
// with a slot of [OAEP(content key) 256][OAEP(content IV) 256][recipient key identifier 6].
class TestEncryptor
{
public:
    static constexpr qint64 kHeadSize = 51200;
    static constexpr qint64 kSlotSize = 518;
    static constexpr qint64 kTrailerSize = 3 * kSlotSize;

    struct Slot
    {
        // Null leaves the slot unused: filler bytes that match no key.
        EVP_PKEY* recipient = nullptr;
        // Written instead of the recipient's identifier when not empty.
        QByteArray identifier;
    };

    struct Recipe
    {
        QList<Slot> keySlots; // slot 0 first, at most three; missing slots are unused
        // Empty: 32 and 16 bytes drawn from the seed. Other lengths are wrapped as given
        // (the head is then encrypted with their first 32 and 16 bytes, zero-filled if short).
        QByteArray contentKey;
        QByteArray contentIv;
        quint32 seed = 1;
    };

    // Recipe for the given keys in slots 0, 1, 2; a null entry leaves its slot unused.
    static Recipe forKeys(const QList<EVP_PKEY*>& recipients, quint32 seed = 1);

    // The encrypted form of plain. A plain text shorter than the head gives a file too short for
    // the layout; its head part is encrypted as far as whole AES blocks go.
    static QByteArray encrypt(const QByteArray& plain, const Recipe& recipe);
    static QByteArray encrypt(const QByteArray& plain, const QList<EVP_PKEY*>& recipients, quint32 seed = 1);
    static bool encryptToFile(const QString& path, const QByteArray& plain, const Recipe& recipe);
    // A large input without the disk space: plainHead (51200 bytes) encrypted, then a body of
    // bodySize bytes left as a hole except for bodyTail written at its very end, then the slots.
    static bool writeSparse(const QString& path, const QByteArray& plainHead, qint64 bodySize,
                            const QByteArray& bodyTail, const Recipe& recipe);
    // A large input written in chunks, so making it takes little memory: the encrypted form of
    // plainSize (at least 51200) bytes drawn from the recipe's seed.
    static bool writeLarge(const QString& path, qint64 plainSize, const Recipe& recipe);

    // The three key slots alone.
    static QByteArray trailer(const Recipe& recipe);
    // RSA-OAEP with SHA-256 and MGF1-SHA-256, empty label.
    static QByteArray wrap(EVP_PKEY* recipient, const QByteArray& plain);

    // Reproducible bytes from a seed.
    static QByteArray pseudoRandomBytes(qsizetype size, quint32 seed);
    static QByteArray sha256(const QByteArray& data);
    static QByteArray fileSha256(const QString& path);
};
