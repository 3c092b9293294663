/*
 * Reads the passwords of a command and reports each failure through Cli::error. openPasswords
 * comes first and creates the source that the two readers then take prompts from. readNewPassword
 * is built on readUsablePassword, and a password that was read but then refused is wiped before
 * the return.
 */
#include "cli/passwords.h"

#include "cli/output.h"
#include "keys/keypassword.h"
#include "media/quoting.h"
#include "platform/terminal.h"

namespace Cli {

QString passwordRule()
{
    return QStringLiteral("the password must be 8 to 32 ASCII letters or digits");
}

bool readUsablePassword(Platform::PasswordSource& source, const QString& prompt, QByteArray* password)
{
    if (!source.read(Cli::printable(prompt), password)) {
        Cli::error(QStringLiteral("no password was read"));
        return false;
    }
    const QString reason = Keys::passwordUnusableReason(*password);
    if (!reason.isEmpty()) {
        Platform::wipe(password);
        Cli::error(reason);
        return false;
    }
    return true;
}

bool readNewPassword(Platform::PasswordSource& source, const QString& name, QByteArray* password)
{
    if (!readUsablePassword(source, QStringLiteral("New password for key pair ") + Media::quoted(name) + QStringLiteral(": "), password))
        return false;
    // Checked before the repeat is asked for, so a password that breaks the rule costs one prompt
    // and not two.
    if (!Keys::passwordMeetsRule(*password)) {
        Platform::wipe(password);
        Cli::error(passwordRule());
        return false;
    }
    QByteArray again;
    if (!readUsablePassword(source, QStringLiteral("Repeat the password: "), &again)) {
        Platform::wipe(password);
        return false;
    }
    const bool same = again == *password;
    // Wiped before the result is looked at, so that it happens on a match and on a mismatch alike.
    Platform::wipe(&again);
    if (!same) {
        Platform::wipe(password);
        Cli::error(QStringLiteral("the passwords do not match"));
        return false;
    }
    return true;
}

bool openPasswords(const QString& file, std::unique_ptr<Platform::PasswordSource>* source)
{
    *source = file.isEmpty() ? std::make_unique<Platform::PasswordSource>() : std::make_unique<Platform::PasswordSource>(file);
    QString error;
    // The source is already handed over at this point, so after a false return the caller holds
    // one that did not open.
    if ((*source)->open(&error))
        return true;
    Cli::error(QStringLiteral("cannot read the password file ") + Media::quoted(file) + QStringLiteral(": ") + error);
    return false;
}

} // namespace Cli
