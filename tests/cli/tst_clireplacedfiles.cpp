// What vaultrix-cli decrypt --overwrite run by root makes of the files it replaces, in a folder
// where other users may plant files: the real program, files planted by another real user.
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "testcli.h"
#include "testencryptor.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Alpha2024secret");

} // namespace

class TestCliReplacedFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replacedFilePassedOnSetIdBitsOrALinksMode_data();
    void replacedFilePassedOnSetIdBitsOrALinksMode();

private:
    QString m_cli;
    Crypto::PublicKey m_key;
};

void TestCliReplacedFiles::initTestCase()
{
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
}

// Modes are octal. A file of another user's leaves the output with the ordinary mode whatever its
// own was, while root's own file passes its mode on less the set-ID bits: 06755 without 06000 is
// 0755. The link rows give mode 0 because planting a link does not use it.
void TestCliReplacedFiles::replacedFilePassedOnSetIdBitsOrALinksMode_data()
{
    QTest::addColumn<bool>("byAnotherUser"); // else root's own
    QTest::addColumn<bool>("link");          // to a set-user-ID program of root's, else a file
    QTest::addColumn<int>("mode");           // of the planted file
    QTest::addColumn<int>("expected");       // of the output; -1: the ordinary mode

    QTest::newRow("another user's set-ID file made a set-ID root file") << true << false << 06777 << -1;
    QTest::newRow("another user's writable file") << true << false << 0666 << -1;
    QTest::newRow("another user's link gave the link target's mode") << true << true << 0 << -1;
    QTest::newRow("root's own link gave the link target's mode") << false << true << 0 << -1;
    QTest::newRow("root's own set-ID file passed its set-ID bits on") << false << false << 06755 << 0755;
    QTest::newRow("root's own read-only output stays read-only") << false << false << 0444 << 0444;
    QTest::newRow("root's own private output stays private") << false << false << 0600 << 0600;
}

void TestCliReplacedFiles::replacedFilePassedOnSetIdBitsOrALinksMode()
{
#ifndef Q_OS_UNIX
    QSKIP("Unix owners and permission bits");
#else
    QFETCH(bool, byAnotherUser);
    QFETCH(bool, link);
    QFETCH(int, mode);
    QFETCH(int, expected);
    if (geteuid() != 0)
        QSKIP("needs root: the fault is root's, and only root can plant files as another user");

    const mode_t ordinaryMask = 022;
    // The mask belongs to the whole process, so the child started below gets it too; without a
    // fixed value the expected mode would depend on the shell that runs the test.
    const mode_t previousMask = umask(ordinaryMask); // inherited by the program
    // Runs on every way out, as a failing QVERIFY or QCOMPARE returns from the function at once.
    const auto restoreMask = qScopeGuard([previousMask] { umask(previousMask); });
    // 0666 without 022 is 0644, what a newly made file gets.
    const int ordinary = 0666 & ~int(ordinaryMask);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Like /tmp: anyone may plant a file, nobody may remove another's.
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString card = dir.filePath("card");
    QVERIFY(QDir().mkpath(card));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 777, 31);
    QVERIFY(TestEncryptor::encryptToFile(card + "/IMG_0001.JP_", plain, TestEncryptor::forKeys({ m_key.get() }, 31)));
    // Stands in for /usr/bin/passwd.
    const QString program = dir.filePath("program");
    const QByteArray programBytes("a set-user-ID program of root's");
    QVERIFY(TestFiles::write(program, programBytes));
    QCOMPARE(chmod(QFile::encodeName(program).constData(), 04755), 0);

    const QString output = shared + "/IMG_0001.JPG";
    // chmod follows the write because the file must exist first, and because a write by an
    // ordinary user can clear set-ID bits. The mode is put in as octal digits, 06777 as 6777.
    const QString plant = link ? QStringLiteral("ln -s \"$1\" \"$2\"")
                               : QStringLiteral("printf planted > \"$2\" && chmod %1 \"$2\"").arg(mode, 0, 8);
    // The second sh becomes $0 of the script, so program is $1 and output is $2 in both variants.
    QStringList plantCommand{ "sh", "-c", plant, "sh", program, output };
    if (byAnotherUser)
        plantCommand = QStringList{ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" } + plantCommand;
    // execute() takes the list by reference, so it gets the arguments without the program's name
    // whichever argument is evaluated first.
    QCOMPARE(QProcess::execute(plantCommand.takeFirst(), plantCommand), 0);
    struct stat planted;
    // lstat looks at a link itself; stat would report the owner of its target, root, even for
    // another user's link.
    QCOMPARE(lstat(QFile::encodeName(output).constData(), &planted), 0);
    // Makes sure that setpriv really changed the user, or the row would test another case than its
    // name says.
    QCOMPARE(planted.st_uid == 0, !byAnotherUser);

    const ChildResult run = runChild(m_cli, { "decrypt", "--overwrite", "-k", "alpha", "-o", shared, card },
                                     (kPassword + "\n").toUtf8());
    QVERIFY2(run.out.startsWith(QFile::encodeName(card + "/IMG_0001.JP_: success")), run.out.constData());
    QCOMPARE(run.status, 0);

    struct stat status;
    // lstat again, so that a link still standing at the output's place fails the check for a
    // regular file instead of being followed.
    QCOMPARE(lstat(QFile::encodeName(output).constData(), &status), 0);
    QVERIFY2(S_ISREG(status.st_mode), "the output is not a regular file");
    QCOMPARE(int(status.st_uid), 0);
    // 07777 takes in the set-ID and sticky bits besides the permissions, so a leftover 04000
    // cannot go unseen.
    QCOMPARE(int(status.st_mode & 07777), expected < 0 ? ordinary : expected);
    QCOMPARE(TestFiles::read(output), plain);
    // The link's target is untouched.
    QCOMPARE(TestFiles::read(program), programBytes);
    QCOMPARE(stat(QFile::encodeName(program).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 04755);
#endif
}

QTEST_GUILESS_MAIN(TestCliReplacedFiles)
#include "tst_clireplacedfiles.moc"
