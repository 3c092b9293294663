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

bool readUsablePassword(Terminal::PasswordSource& source, const QString& prompt, QByteArray* password)
{
    if (!source.read(Output::printable(prompt), password)) {
        Output::error(QStringLiteral("no password was read"));
        return false;
    }
    const QString reason = KeyPassword::unusableReason(*password);
    if (!reason.isEmpty()) {
        Terminal::wipe(password);
        Output::error(reason);
        return false;
    }
    return true;
}

bool readNewPassword(Terminal::PasswordSource& source, const QString& name, QByteArray* password)
{
    if (!readUsablePassword(source, QStringLiteral("New password for key pair ") + quoted(name) + QStringLiteral(": "), password))
        return false;
    if (!KeyPassword::meetsRule(*password)) {
        Terminal::wipe(password);
        Output::error(passwordRule());
        return false;
    }
    QByteArray again;
    if (!readUsablePassword(source, QStringLiteral("Repeat the password: "), &again)) {
        Terminal::wipe(password);
        return false;
    }
    const bool same = again == *password;
    Terminal::wipe(&again);
    if (!same) {
        Terminal::wipe(password);
        Output::error(QStringLiteral("the passwords do not match"));
        return false;
    }
    return true;
}

bool openPasswords(const QString& file, std::unique_ptr<Terminal::PasswordSource>* source)
{
    *source = file.isEmpty() ? std::make_unique<Terminal::PasswordSource>() : std::make_unique<Terminal::PasswordSource>(file);
    QString error;
    if ((*source)->open(&error))
        return true;
    Output::error(QStringLiteral("cannot read the password file ") + quoted(file) + QStringLiteral(": ") + error);
    return false;
}

} // namespace Cli
