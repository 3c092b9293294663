// vaultrix-cli passwd: a stored pair's private key stored again under a new password.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/keyreports.h"
#include "cli/output.h"
#include "cli/passwords.h"
#include "keys/keymaterial.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"
#include "platform/terminal.h"

#include <memory>

namespace Cli {

namespace {

const char kHelp[] =
    "Change the password of the stored pair NAME: its private key is stored\n"
    "encrypted under the new password, as 'generate' stores a new one. Its public\n"
    "key, and so its key identifier, stays: the camera and earlier media need no\n"
    "change. Back-ups made before still need the old password.\n"
    "\n"
    "Three lines are read: the current password, the new one (8 to 32 ASCII\n"
    "letters or digits), then its repetition. They are read from --password-file\n"
    "FILE when given ('-' is standard input); else from the controlling terminal\n"
    "without echo, whatever standard input is; without a terminal (cron,\n"
    "services), from standard input.\n"
    "\n"
    "      --password-file=FILE\n"
    "                          read the three lines from FILE; '-' is standard\n"
    "                          input\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if the new password is stored, 1 if the store could not be\n"
    "written (the old password then still holds), 2 for a usage error, an\n"
    "unknown NAME, a wrong current password, or a new one that is not allowed or\n"
    "not repeated.\n";

int changePassword(Keys::KeyStore& keys, const QString& name, const QString& passwordFile)
{
    if (!keys.contains(name))
        return unknownKey(name);
    // Said before any password is asked: none would open damaged key material.
    if (const QString unusable = Keys::unusableReason(keys.entries().at(keys.indexOf(name)));
        !unusable.isEmpty()) {
        Cli::error(QStringLiteral("key pair ") + Media::quoted(name) + QStringLiteral(" is damaged in the store ")
                      + Media::quoted(keys.location()) + QStringLiteral(": ") + unusable + QStringLiteral("; nothing was stored"));
        return SomeFailed;
    }
    std::unique_ptr<Platform::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray old;
    if (!readUsablePassword(*passwords, QStringLiteral("Current password for key pair ") + Media::quoted(name) + QStringLiteral(": "), &old))
        return UsageError;
    QByteArray fresh;
    if (!readNewPassword(*passwords, name, &fresh)) {
        Platform::wipe(&old);
        return UsageError;
    }
    const Keys::KeyStore::PasswordChange result = keys.changePassword(name, old, fresh);
    Platform::wipe(&old);
    Platform::wipe(&fresh);
    switch (result) {
    case Keys::KeyStore::PasswordChange::Changed:
        Cli::line(QStringLiteral("changed the password of key pair ") + Media::quoted(name) + QLatin1Char(' ')
                     + QString::fromLatin1(Media::keyIdentifier(keys.publicKey(name).toUtf8()).toHex()));
        return Ok;
    case Keys::KeyStore::PasswordChange::NotStored:
        Cli::error(QStringLiteral("key pair ") + Media::quoted(name)
                   + QStringLiteral(" was changed or deleted by another program meanwhile; nothing was stored"));
        return SomeFailed;
    case Keys::KeyStore::PasswordChange::WrongPassword:
        Cli::error(QStringLiteral("the password is incorrect for key pair ") + Media::quoted(name));
        return UsageError;
    case Keys::KeyStore::PasswordChange::PasswordNotAllowed:
        Cli::error(passwordRule());
        return UsageError;
    case Keys::KeyStore::PasswordChange::KeyDamaged:
        Cli::error(QStringLiteral("the stored public key of ") + Media::quoted(name)
                   + QStringLiteral(" does not belong to its private key; nothing was stored"));
        return SomeFailed;
    case Keys::KeyStore::PasswordChange::StoreNotWritten:
        break;
    }
    return notStored(keys, QStringLiteral("the old password still holds"));
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return changePassword(keys, line.operands().at(0), line.passwordFile());
}

} // namespace

const Command passwdCommand = {
    CommandId::Passwd,
    "passwd",
    "passwd NAME",
    "change the password of the pair NAME",
    kHelp,
    /* options */ { Option::PasswordFile },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing key pair NAME") },
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
