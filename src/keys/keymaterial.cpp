/*
 * Measures keys against this program's limits and words what is wrong with them. protectionOf
 * sorts an encrypted key by its scheme and adds a refusal where opening it would cost too much or
 * is not possible. The checks of stored pairs use only its readable flag, so a stored key with a
 * costly protection is not called damaged. In the texts returned, empty means no problem.
 */
#include "keys/keymaterial.h"

#include "crypto/keyprotection.h"
#include "crypto/pemkeys.h"

namespace Keys {

namespace {

QString iterationRefusal(quint64 iterations)
{
    // The limit itself is allowed: 1000000 iterations pass, 1000001 do not.
    if (iterations <= kMostIterations)
        return QString();
    return QStringLiteral("its password protection uses %1 iterations, more than the %2 an import tries")
        .arg(iterations)
        .arg(kMostIterations);
}

QString scryptRefusal(const Crypto::KeyProtection& key)
{
    // With each factor at most 2^20, n * r stays within 2^40, and it must pass the limit itself
    // before p is multiplied in. N 16384, r 8, p 1 gives 131072 and passes; with p 16 it is
    // 2097152, over the limit of 1048576.
    const quint64 n = key.scryptN;
    const quint64 r = key.scryptR;
    const quint64 p = key.scryptP;
    // Each factor is checked first, so that the product cannot overflow.
    if (n > kMostScryptCost || r > kMostScryptCost || p > kMostScryptCost || n * r > kMostScryptCost
        || n * r * p > kMostScryptCost)
        return QStringLiteral("its scrypt password protection (N %1, r %2, p %3) costs more than the "
                              "N times r times p of %4 an import tries")
            .arg(n)
            .arg(r)
            .arg(p)
            .arg(kMostScryptCost);
    return QString();
}

} // namespace

Protection protectionOf(const QByteArray& pem)
{
    const Crypto::KeyProtection key = Crypto::keyProtection(pem);
    Protection protection;
    protection.readable = key.readable;
    if (!key.readable)
        return protection;
    switch (key.scheme) {
    case Crypto::KeyProtection::Scheme::Pbkdf2:
        // A difference in any of these refuses nothing; it only makes protectKey encrypt the key
        // anew.
        protection.asGenerated = key.aes256Cbc && key.hmacSha256 && key.iterations == kIterations;
        protection.refusal = iterationRefusal(key.iterations);
        break;
    case Crypto::KeyProtection::Scheme::Pbes1:
        protection.refusal = iterationRefusal(key.iterations);
        break;
    case Crypto::KeyProtection::Scheme::Scrypt:
        protection.refusal = scryptRefusal(key);
        break;
    case Crypto::KeyProtection::Scheme::Unknown:
        protection.refusal = QStringLiteral("it is encrypted with a method this program cannot open");
        break;
    }
    return protection;
}

bool isRsa2048(const EVP_PKEY* key)
{
    return Crypto::isRsa(key, kKeyBits);
}

namespace {

QString privateKeyDamage(const QString& privateKey)
{
    return protectionOf(privateKey.toUtf8()).readable ? QString() : QStringLiteral("its private key cannot be read");
}

QString publicKeyDamage(const QString& publicKey)
{
    return Crypto::readPublicKey(publicKey.toUtf8()) ? QString() : QStringLiteral("its public key cannot be read");
}

} // namespace

QStringList damageOf(const QList<KeyPairEntry>& entries)
{
    QStringList damage;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const KeyPairEntry& entry = entries.at(i);
        const QString which = QStringLiteral("element %1").arg(i + 1)
                              + (entry.name.isEmpty() ? QString() : QStringLiteral(" ('%1')").arg(entry.name));
        // Both keys of a pair are checked, so one pair can add two lines, such as "element 2
        // ('cam'): its public key cannot be read".
        for (const QString& problem : { entry.privateKey.isEmpty() ? QString() : privateKeyDamage(entry.privateKey),
                                        entry.publicKey.isEmpty() ? QString() : publicKeyDamage(entry.publicKey) }) {
            if (!problem.isEmpty())
                damage << which + QStringLiteral(": ") + problem;
        }
    }
    return damage;
}

QString unusableReason(const KeyPairEntry& entry)
{
    // Unlike in damageOf, an empty private key is a problem here, and only the first problem found
    // is returned.
    if (entry.privateKey.isEmpty())
        return QStringLiteral("its private key is missing");
    if (QString problem = privateKeyDamage(entry.privateKey); !problem.isEmpty())
        return problem;
    return publicKeyDamage(entry.publicKey);
}

} // namespace Keys
