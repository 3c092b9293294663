#include "keymanager.h"
#include "keystoretestutil.h"
#include "logcapture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace KeyStoreTest;

// Runs with an OpenSSL configuration that provides no algorithms (see CMakeLists.txt).
class TestKeyGenerationFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
        QVERIFY2(qEnvironmentVariable("OPENSSL_CONF").endsWith(QStringLiteral("nullprovider.cnf")),
                 "needs the null provider configuration");
        clearStore();
        QVERIFY(QDir().mkpath(documentsDir()));
    }

    void failureLeavesNothingBehind()
    {
        LogCapture log;
        KeyManager keys;
        QSignalSpy changed(&keys, &KeyManager::keyListChanged);
        const unsigned long result = keys.generateKeyPair(QStringLiteral("nokey"), QStringLiteral("Passw0rdPassw0rd"));

        // The OpenSSL error code: neither success nor the all-ones value of the other failures.
        QVERIFY(result != 1);
        QVERIFY(result != 0);
        QVERIFY(result != static_cast<unsigned long>(-1));
        QCOMPARE(log.texts(QtCriticalMsg).size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Failed to generate key pair:  \\S*keystore\\.cpp \\d+$"))
                     .match(log.texts(QtCriticalMsg).value(0))
                     .hasMatch(),
                 qPrintable(log.texts(QtCriticalMsg).value(0)));
        QCOMPARE(changed.count(), 0);
        QVERIFY(keys.keyNameList().isEmpty());
        QVERIFY(!readStoreFile().contains(QStringLiteral("Keypairs/size")));
        QVERIFY(QDir(documentsDir()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeyGenerationFailure)
#include "tst_keygenerationfailure.moc"
