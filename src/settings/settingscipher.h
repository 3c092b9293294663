#pragma once

#include "crypto/opensslholders.h"

#include <QByteArray>
#include <QString>

// Enciphers the text of a string setting with AES-256-CBC under the configured key. The stored
// form is one line of base64: a fresh 16-byte IV followed by the ciphertext. Failures are
// bounded: an empty result and one warning, never partial or cut-short text.
class SettingsCipher
{
public:
    static constexpr int KeySize = 32;
    static constexpr int IvSize = 16;
    // The working buffers hold 4096 bytes: 3055 bytes encipher to 3056, which with the IV make
    // 3072 bytes and 4096 base64 characters.
    static constexpr int BufferSize = 4096;
    static constexpr int MaxTextBytes = 3055;

    explicit SettingsCipher(const QByteArray& key);
    explicit SettingsCipher(const QString& keyText);
    ~SettingsCipher();

    SettingsCipher(const SettingsCipher&) = delete;
    SettingsCipher& operator=(const SettingsCipher&) = delete;

    // The stored form of text, or an empty string (with a warning) when it cannot be made.
    QString encryptText(const QString& text);
    // The text a stored form holds, or an empty string (with a warning) when it holds none.
    QString decryptText(const QString& stored);

    QString keyText() const;

    static QByteArray randomBytes(int count);
    static QString generateKeyText(int bits);

    // The key file beside the default settings store.
    static QString keyFilePath();
    // Reads the key from path, creating it with fresh random bytes, readable by the user
    // alone, when it does not exist yet.
    static bool loadOrCreateKey(const QString& path, QByteArray& key, QString& errorText);
    // The key of this run: loaded once from keyFilePath() and kept for the program's lifetime.
    static bool configuredKey(QByteArray& key, QString& errorText);

private:
    Crypto::CipherContext m_encryptionContext;
    Crypto::CipherContext m_decryptionContext;
    QByteArray m_key;
};
