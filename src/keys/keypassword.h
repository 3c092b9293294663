#pragma once

#include <QByteArray>
#include <QString>

// What a password of a key pair may be.
namespace Keys {

// The rule of the generation dialog, for every new password: 8 to 32 ASCII letters or digits.
bool passwordMeetsRule(const QByteArray& password);

// Why password bytes read from a terminal, a pipe or a file cannot be a password at all, as a
// message for the user; empty when they can. A NUL byte would end the pass phrase early for a
// reader that takes it as a C string, and the stored keys use the UTF-8 bytes of the password.
QString passwordUnusableReason(const QByteArray& password);

} // namespace Keys
