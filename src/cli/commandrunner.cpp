#include "cli/commandrunner.h"

#include "cli/decryptionrun.h"
#include "cli/mediafinder.h"
#include "cli/progressbar.h"
#include "cli/quoting.h"
#include "cli/terminal.h"
#include "filedecryptor.h"
#include "keymanager.h"
#include "mediafile.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSet>

namespace {

using ResultCode = FileDecryptor::ResultCode;

void printLine(const QString& text)
{
    Terminal::write(Terminal::Stream::Output, (text + QLatin1Char('\n')).toLocal8Bit());
}

void printError(const QString& text)
{
    Terminal::write(Terminal::Stream::Error, (QStringLiteral("vaultrix-cli: ") + text + QLatin1Char('\n')).toLocal8Bit());
}

QString codeName(ResultCode code)
{
    const char* key = QMetaEnum::fromType<ResultCode>().valueToKey(int(code));
    return key ? QString::fromLatin1(key) : QString::number(int(code));
}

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

CommandRunner::CommandRunner(KeyManager* keys)
    : m_keys(keys)
{
}

int CommandRunner::run(const CommandLine& line)
{
    KeyManager keys;
    CommandRunner runner(&keys);
    const QStringList operands = line.operands();
    switch (line.command()) {
    case CommandLine::Command::Keys:
        return runner.keys();
    case CommandLine::Command::Export:
        return runner.exportKey(operands.at(0), operands.at(1));
    case CommandLine::Command::Inspect:
        return runner.inspect(operands);
    case CommandLine::Command::Decrypt:
        return runner.decrypt(line.keyName(), line.outputFolder(), operands, line.jobs(), line.verbose());
    case CommandLine::Command::None:
        break;
    }
    return UsageError;
}

QString CommandRunner::outcomeLine(const QString& path, ResultCode code, const QString& detail)
{
    return path + QStringLiteral(": ") + codeName(code) + QStringLiteral(": ") + detail;
}

QList<CommandRunner::StoredPair> CommandRunner::storedPairs() const
{
    QList<StoredPair> pairs;
    const QVariantList names = m_keys->keyNameList();
    for (const QVariant& name : names) {
        const QString text = name.toString();
        pairs.append({ text, identifierOfPublicKey(m_keys->getPublicKey(text)) });
    }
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
    if (!m_keys->existKeyPairName(name))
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
    if (!m_keys->existKeyPairName(name))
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
    const MediaFile::PrivateKey key = MediaFile::readEncryptedPrivateKey(m_keys->getPrivateKey(name).toUtf8(), password);
    Terminal::wipe(&password);
    if (!key) {
        printError(QStringLiteral("the password is incorrect for key pair ") + quoted(name));
        return UsageError;
    }
    const DecryptionRun run(key.get(), name, QDir::cleanPath(outputFolder));

    ProgressBar progress(int(inputs.size()), !verbose);
    QSet<QString> written;
    int decrypted = 0;
    int failed = 0;
    auto next = [&](int i) { progress.show(i, MediaFile::displayName(inputs.at(i))); };
    auto finished = [&](int i, const DecryptionRun::Outcome& outcome) {
        QString detail = outcome.detail;
        if (outcome.code == ResultCode::success) {
            ++decrypted;
            if (written.contains(outcome.outputPath))
                detail += QStringLiteral(", replacing the output of an earlier file");
            written.insert(outcome.outputPath);
        } else {
            ++failed;
        }
        progress.clear();
        printLine(outcomeLine(inputs.at(i), outcome.code, detail));
    };
    run.run(inputs, jobs > 0 ? jobs : DecryptionRun::defaultJobs(), next, finished);
    progress.clear();
    printLine(QStringLiteral("%1 decrypted, %2 failed").arg(decrypted).arg(failed));
    return failed == 0 ? Ok : SomeFailed;
}
