#include "cli/commandrunner.h"

#include "cli/output.h"
#include "cli/progressbar.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/decryptionbatch.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/quoting.h"
#include "platform/terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

using MediaFile::ResultCode;

using Output::printError;
using Output::printLine;

// The identifier a key slot carries for this public key PEM text; empty when it cannot be read.
QByteArray identifierOfPublicKey(const QString& pem)
{
    const MediaFile::PublicKey key = MediaFile::readPublicKey(pem.toUtf8());
    return MediaFile::keyIdentifier(key.get());
}

int unknownKey(const QString& name)
{
    printError(QStringLiteral("no key pair named ") + quoted(name) + QStringLiteral(" (see 'vaultrix-cli keys')"));
    return CommandRunner::UsageError;
}

} // namespace

CommandRunner::CommandRunner(KeyStore* keys)
    : m_keys(keys)
{
}

int CommandRunner::run(const CommandLine& line)
{
    KeyStore keys;
    CommandRunner runner(&keys);
    runner.reportDamagedStore();
    const QStringList operands = line.operands();
    switch (line.command()) {
    case CommandLine::Command::Keys:
        return runner.listKeys(line.longListing());
    case CommandLine::Command::Export:
        return runner.exportKey(operands.at(0), operands.at(1));
    case CommandLine::Command::Inspect:
        return runner.inspect(operands);
    case CommandLine::Command::Decrypt:
        return runner.decrypt(line.keyName(), line.outputFolder(), operands, line.jobs(), line.verbose());
    case CommandLine::Command::Generate:
        return runner.generate(operands.at(0));
    case CommandLine::Command::Backup:
        return runner.backup(operands.at(0), operands.at(1));
    case CommandLine::Command::Import:
        return runner.importPair(operands.at(0), line.importName());
    case CommandLine::Command::None:
        break;
    }
    return UsageError;
}

QString CommandRunner::outcomeLine(const QString& path, ResultCode code, const QString& detail)
{
    return path + QStringLiteral(": ") + MediaFile::resultCodeName(code) + QStringLiteral(": ") + detail;
}

QList<CommandRunner::StoredPair> CommandRunner::storedPairs() const
{
    QList<StoredPair> pairs;
    for (const QString& name : m_keys->names())
        pairs.append({ name, identifierOfPublicKey(m_keys->publicKey(name)) });
    return pairs;
}

int CommandRunner::keys()
{
    int status = Ok;
    for (const StoredPair& pair : storedPairs()) {
        if (pair.identifier.isEmpty()) {
            printError(QStringLiteral("the public key of ") + quoted(pair.name) + QStringLiteral(" cannot be read"));
            status = SomeFailed;
            continue;
        }
        printLine(QString::fromLatin1(pair.identifier.toHex()) + QStringLiteral("  ") + pair.name);
    }
    return status;
}

int CommandRunner::exportKey(const QString& name, const QString& file)
{
    if (!m_keys->contains(name))
        return unknownKey(name);
    if (!m_keys->exportPublicKey(name, file)) {
        printError(QStringLiteral("cannot write ") + quoted(file));
        return SomeFailed;
    }
    return Ok;
}

int CommandRunner::inspect(const QStringList& files)
{
    const QList<StoredPair> pairs = storedPairs();
    int status = Ok;
    for (const QString& file : files) {
        const auto identifiers = MediaFile::readSlotIdentifiers(file);
        if (!identifiers) {
            printError(quoted(file) + QStringLiteral(" cannot be read or is too short for an encrypted media file"));
            status = SomeFailed;
            continue;
        }
        printLine(file);
        for (int slot = 0; slot < MediaFile::kSlotCount; ++slot) {
            const QByteArray& identifier = (*identifiers)[size_t(slot)];
            QStringList names;
            for (const StoredPair& pair : pairs) {
                if (!pair.identifier.isEmpty() && pair.identifier == identifier)
                    names.append(pair.name);
            }
            QString text = QStringLiteral("  slot ") + QString::number(slot) + QStringLiteral(": ")
                + QString::fromLatin1(identifier.toHex());
            if (!names.isEmpty())
                text += QStringLiteral("  ") + names.join(QStringLiteral(", "));
            printLine(text);
        }
    }
    return status;
}

int CommandRunner::decrypt(const QString& name, const QString& outputFolder, const QStringList& paths, int jobs,
                           bool verbose)
{
    if (!m_keys->contains(name))
        return unknownKey(name);
    // Checked before the password is asked for: a typing error in DIR costs no prompt, and a
    // missing folder would otherwise fail every single file.
    if (!QFileInfo(outputFolder).isDir()) {
        printError(quoted(outputFolder) + QStringLiteral(" is not a folder"));
        return UsageError;
    }
    const QStringList inputs = MediaFinder::find(paths);

    QByteArray password;
    if (!Terminal::readPassword(QStringLiteral("Password for key pair ") + quoted(name) + QStringLiteral(": "), &password)) {
        printError(QStringLiteral("no password was read"));
        return UsageError;
    }
    if (const QString reason = KeyPassword::unusableReason(password); !reason.isEmpty()) {
        Terminal::wipe(&password);
        printError(reason);
        return UsageError;
    }
    const MediaFile::PrivateKey key = MediaFile::readEncryptedPrivateKey(m_keys->privateKey(name).toUtf8(), password);
    Terminal::wipe(&password);
    if (!key) {
        printError(QStringLiteral("the password is incorrect for key pair ") + quoted(name));
        return UsageError;
    }
    MediaFile::DecryptionBatch batch(key.get(), name, QDir::cleanPath(outputFolder));
    batch.setJobs(jobs > 0 ? jobs : MediaFile::DecryptionBatch::defaultJobs());

    ProgressBar progress(int(inputs.size()), !verbose);
    QSet<QString> written;
    int decrypted = 0;
    int failed = 0;
    MediaFile::DecryptionBatch::Callbacks callbacks;
    callbacks.next = [&](int i, bool) { progress.show(i, MediaFile::displayName(inputs.at(i))); };
    callbacks.finished = [&](int i, const MediaFile::FileResult& result, bool) {
        QString reason = result.reason;
        if (result.code == ResultCode::success) {
            ++decrypted;
            if (written.contains(result.outputPath))
                reason += QStringLiteral(", replacing the output of an earlier file");
            written.insert(result.outputPath);
        } else {
            ++failed;
        }
        progress.clear();
        printLine(outcomeLine(inputs.at(i), result.code, reason));
    };
    batch.run(inputs, callbacks);
    progress.clear();
    printLine(QStringLiteral("%1 decrypted, %2 failed").arg(decrypted).arg(failed));
    return failed == 0 ? Ok : SomeFailed;
}
