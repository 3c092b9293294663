/*
 * Turns a stored pair into back-up text, and takes such a text or a lone private key back in as
 * material for the store. The import steps share one ImportSource and run in order: readImportFile
 * fills it, openKey gets the key out of it, and protectKey makes the PEM text to store from that
 * key. The kind set by the first step decides whether the password opens the key or becomes its
 * new one.
 */
#include "keys/keybackup.h"

#include "crypto/pemkeys.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "platform/userfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Keys {

namespace {

// Written by backupFileText and looked for by readImportFile: with another text here, back-ups
// already written would be read as plain encrypted keys, without their name or public key check.
const QByteArray kHeading = QByteArrayLiteral("Vaultrix key pair back-up");
const QByteArray kNameField = QByteArrayLiteral("Name: ");
const QByteArray kEncryptedLabel = QByteArrayLiteral("ENCRYPTED PRIVATE KEY");
const QByteArray kPublicLabel = QByteArrayLiteral("PUBLIC KEY");
// Larger than any key file; a bigger file is not read into memory.
constexpr qint64 kLargestFile = 64 * 1024;
// The key name rule's longest name.
constexpr qsizetype kLongestName = 40;
// Returned without a check of its own, so it must itself follow the key name rule.
const QString kFallbackName = QStringLiteral("imported_key");

// The first PEM block with this label, its end line and line feed included; empty when absent.
QByteArray block(const QByteArray& text, const QByteArray& label)
{
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const qsizetype from = text.indexOf(begin);
    if (from < 0)
        return QByteArray();
    // Searched from the begin line on, so that a stray end line before it is not taken.
    const qsizetype to = text.indexOf(end, from);
    if (to < 0)
        return QByteArray();
    // The line feed is added, not copied, so a block at the very end of a file without one comes
    // out the same.
    return text.mid(from, to + end.size() - from) + '\n';
}

// The first block of any private key that is not encrypted PKCS#8: "PRIVATE KEY", "RSA PRIVATE
// KEY", "EC PRIVATE KEY", ...
QByteArray otherPrivateKeyBlock(const QByteArray& text)
{
    // Blocks of other kinds are stepped over: in a file with "EC PARAMETERS" before "EC PRIVATE
    // KEY", the second block is returned.
    for (qsizetype from = text.indexOf("-----BEGIN "); from >= 0; from = text.indexOf("-----BEGIN ", from + 1)) {
        // 11 is the length of "-----BEGIN ".
        const qsizetype labelStart = from + 11;
        const qsizetype labelEnd = text.indexOf("-----", labelStart);
        if (labelEnd < 0)
            break;
        const QByteArray label = text.mid(labelStart, labelEnd - labelStart);
        // The encrypted label has the same ending. Such a block gets here when its end line is
        // missing, and must not pass for an unencrypted key.
        if (label.endsWith("PRIVATE KEY") && label != kEncryptedLabel)
            return block(text, label);
    }
    return QByteArray();
}

// What can be told of an encrypted key before its password is asked for.
PairResult checkEncrypted(const QByteArray& pem, QString* detail)
{
    const Keys::Protection protection = Keys::protectionOf(pem);
    // Tested first, because an unreadable block has an empty refusal too and would otherwise count
    // as Ok.
    if (!protection.readable) {
        *detail = QStringLiteral("its encrypted private key block is damaged");
        return PairResult::NotAKeyFile;
    }
    if (!protection.refusal.isEmpty()) {
        *detail = protection.refusal;
        return PairResult::ProtectionRefused;
    }
    return PairResult::Ok;
}

} // namespace

QByteArray backupFileText(const KeyPairEntry& entry)
{
    // Nothing is put between the two keys: the line feed that ends the private key's text keeps
    // the public key's begin line on a line of its own.
    return kHeading + '\n' + kNameField + entry.name.toUtf8() + '\n'
           + "The private key is encrypted under the pair's password, which this file does not hold.\n\n"
           + entry.privateKey.toUtf8() + entry.publicKey.toUtf8();
}

PairResult readImportFile(const QString& path, ImportSource* source, QString* detail)
{
    // Only a regular file: a FIFO without a writer would hold the import forever.
    QByteArray bytes;
    if (!Platform::readRegularFile(path, kLargestFile, &bytes, detail))
        return PairResult::Unreadable;
    // A file of exactly 65536 bytes still passes.
    if (bytes.size() > kLargestFile) {
        *detail = QStringLiteral("the file is too large for a key file");
        return PairResult::NotAKeyFile;
    }
    // A UTF-8 byte order mark would keep the heading from being found at the start.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The heading test and the end of the name both rely on bare line feeds; a carriage return
    // would hide the one and stay in the other.
    bytes.replace("\r\n", "\n");

    *source = ImportSource();
    // Taken before the file is classified, since two kinds need it; an encrypted block therefore
    // wins over an unencrypted one in the same file.
    source->privatePem = block(bytes, kEncryptedLabel);
    if (bytes.startsWith(kHeading + '\n')) {
        source->kind = ImportSource::Kind::Backup;
        const qsizetype field = bytes.indexOf('\n' + kNameField);
        const qsizetype firstBlock = bytes.indexOf("-----BEGIN ");
        // Only a name line ahead of the first key block counts. A back-up without one is still
        // accepted, with an empty name.
        if (field >= 0 && (firstBlock < 0 || field < firstBlock)) {
            // Skips the line feed that was matched and the field itself: right after the 25
            // characters of the heading, field is 25 and the name starts at 25 + 1 + 6 = 32.
            const qsizetype start = field + 1 + kNameField.size();
            source->name = QString::fromUtf8(bytes.mid(start, bytes.indexOf('\n', start) - start));
        }
        source->publicPem = block(bytes, kPublicLabel);
        if (source->privatePem.isEmpty() || source->publicPem.isEmpty()) {
            *detail = QStringLiteral("the back-up lacks its private or its public key");
            return PairResult::NotAKeyFile;
        }
        // Parsed here only to report damage before the password is asked for; openKey reads it
        // again to compare.
        if (!Crypto::readPublicKey(source->publicPem)) {
            *detail = QStringLiteral("the back-up's public key block is damaged");
            return PairResult::NotAKeyFile;
        }
        return checkEncrypted(source->privatePem, detail);
    }
    if (!source->privatePem.isEmpty()) {
        source->kind = ImportSource::Kind::EncryptedKey;
        return checkEncrypted(source->privatePem, detail);
    }
    source->privatePem = otherPrivateKeyBlock(bytes);
    // The label of such a block is the same as that of an unencrypted key, so only this header
    // line tells them apart.
    if (source->privatePem.contains("Proc-Type: 4,ENCRYPTED")) {
        *detail = QStringLiteral("the key is encrypted in the traditional PEM form; convert it to PKCS#8 first "
                                 "('openssl pkcs8 -topk8')");
        return PairResult::NotAKeyFile;
    }
    if (!source->privatePem.isEmpty()) {
        source->kind = ImportSource::Kind::PlainKey;
        if (!Crypto::readUnencryptedPrivateKey(source->privatePem)) {
            *detail = QStringLiteral("its private key block is damaged");
            return PairResult::NotAKeyFile;
        }
        return PairResult::Ok;
    }
    *detail = block(bytes, kPublicLabel).isEmpty() ? QStringLiteral("the file holds no private key")
                                                   : QStringLiteral("the file holds only a public key");
    // A private key block without its end line ends here too, as block() returns nothing for it.
    return PairResult::NotAKeyFile;
}

// Whenever the result is not Ok, key is left null, so a refused key cannot be carried on to
// protectKey.
PairResult openKey(const ImportSource& source, const QByteArray& password, Crypto::PrivateKey* key)
{
    if (source.kind == ImportSource::Kind::PlainKey) {
        *key = Crypto::readUnencryptedPrivateKey(source.privatePem);
        if (!*key)
            return PairResult::NotAKeyFile;
    } else {
        *key = Crypto::readEncryptedPrivateKey(source.privatePem, password);
        // Blocks that do not parse were turned away by readImportFile, so a failure at this point
        // is put down to the password.
        if (!*key)
            return PairResult::WrongPassword;
    }
    // The kind and size of an encrypted key show only once it is open, hence no such check while
    // reading the file.
    if (!Keys::isRsa2048(key->get())) {
        key->reset();
        return PairResult::NotRsa2048;
    }
    if (source.kind == ImportSource::Kind::Backup) {
        const Crypto::PublicKey given = Crypto::readPublicKey(source.publicPem);
        if (!Crypto::sameKey(given.get(), key->get())) {
            key->reset();
            return PairResult::PublicKeyMismatch;
        }
    }
    return PairResult::Ok;
}

// Expects the key openKey gave for this source and password; the password is not tried again here.
PairResult protectKey(const ImportSource& source, EVP_PKEY* key, const QByteArray& password, const QByteArray& newPassword,
                   QByteArray* privatePem)
{
    const QByteArray* under = &password;
    if (source.kind == ImportSource::Kind::PlainKey) {
        if (!Keys::passwordMeetsRule(password))
            return PairResult::PasswordNotAllowed;
    } else if (Keys::passwordMeetsRule(password)) {
        // Already as generation leaves a key: kept as it came, so a back-up restores byte for byte.
        if (Keys::protectionOf(source.privatePem).asGenerated) {
            *privatePem = Crypto::canonicalEncryptedPrivateKey(source.privatePem);
            return PairResult::Ok;
        }
    } else {
        // The desktop program's password field takes only what the rule allows: under this
        // password the key could never be opened there.
        if (newPassword.isEmpty())
            return PairResult::NewPasswordNeeded;
        if (!Keys::passwordMeetsRule(newPassword))
            return PairResult::PasswordNotAllowed;
        under = &newPassword;
    }
    *privatePem = Crypto::encryptedPrivateKeyPem(key, *under);
    return PairResult::Ok;
}

// The name is returned raw and may break the key name rule. A file "my.key.pem" gives "my.key".
QString suggestedName(const QString& path, const ImportSource& source)
{
    if (source.kind == ImportSource::Kind::Backup && !source.name.isEmpty())
        return source.name;
    return QFileInfo(path).completeBaseName();
}

QString proposedName(const QString& path, const ImportSource& source)
{
    // Compatibility decomposition splits "ü" into "u" and a mark and turns "Ａ" into "A".
    QString plain = suggestedName(path, source).normalized(QString::NormalizationForm_KD);
    // Left in, a mark would count as a refused character and split the word: "Müller" would become
    // "Mu_ller" instead of "Muller".
    plain.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    static const QRegularExpression kRefused(QStringLiteral("[^A-Za-z0-9_]+"));
    // Skipping empty parts leaves no underscore at either end for refused characters: "(my) key"
    // gives "my_key". A letter without a plain form is replaced, so "Straße" gives "Stra_e".
    const QString name = plain.split(kRefused, Qt::SkipEmptyParts).join(QLatin1Char('_')).left(kLongestName);
    return KeyStore::isValidName(name) ? name : kFallbackName;
}

} // namespace Keys
