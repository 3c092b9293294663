#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace Platform {
class PasswordSource;
}

// How the commands on key pairs read their passwords: from --password-file, else the
// terminal, else standard input. Each function says what went wrong before it returns false.
namespace Cli {

// The rule every stored password follows, as the messages state it.
QString passwordRule();

// Where the passwords of one command come from; false, said, when the file cannot be opened.
bool openPasswords(const QString& file, std::unique_ptr<Platform::PasswordSource>* source);
// One password, refused when it cannot be a password at all.
bool readUsablePassword(Platform::PasswordSource& source, const QString& prompt, QByteArray* password);
// A new password for the pair name, asked twice: the rules of the generation dialog.
bool readNewPassword(Platform::PasswordSource& source, const QString& name, QByteArray* password);

} // namespace Cli
