#pragma once

#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "keys/keystore.h"
#include "testhome.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

// Where the tests that run the real vaultrix-cli on media start from. Inline, as the support
// library links no key store: the tests that include this link the key store as their layer.
namespace TestCli {

// The vaultrix-cli under test into cli, and pair "alpha" generated under password in the
// isolated home the child processes share, its public key into key. A failed check fails the
// calling test: look at QTest::currentTestFailed() before going on.
inline void setUpAlphaPair(QString* cli, Crypto::PublicKey* key, const QString& password)
{
    *cli = vaultrixCliPath();
    QVERIFY2(QFileInfo(*cli).isExecutable(), qPrintable(*cli));
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    Keys::KeyStore keys;
    QCOMPARE(keys.generate(QStringLiteral("alpha"), password), 1ul);
    *key = Crypto::readPublicKey(keys.publicKey(QStringLiteral("alpha")).toUtf8());
    QVERIFY(*key);
}

} // namespace TestCli
