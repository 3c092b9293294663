/*
 * Holds two independent tests of password bytes: a strict one for new passwords, and a looser one
 * that only asks whether the bytes can be a password at all.
 */
#include "keys/keypassword.h"

#include <QStringDecoder>

#include <algorithm>

namespace Keys {

namespace {
constexpr qsizetype kMinimumLength = 8;
constexpr qsizetype kMaximumLength = 32;
} // namespace

bool passwordMeetsRule(const QByteArray& password)
{
    // Counts bytes, which equal characters here because only ASCII passes the test below.
    if (password.size() < kMinimumLength || password.size() > kMaximumLength)
        return false;
    return std::all_of(password.cbegin(), password.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

QString passwordUnusableReason(const QByteArray& password)
{
    if (password.contains('\0'))
        return QStringLiteral("the password contains a NUL byte");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(password);
    text.fill(QChar(0)); // a copy of the password
    // Asked only after the wipe, so the decoded copy is overwritten on either return.
    if (decoder.hasError())
        return QStringLiteral("the password is not valid UTF-8");
    return QString();
}

} // namespace Keys
