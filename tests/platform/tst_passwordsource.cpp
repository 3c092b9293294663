#include "platform/terminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

class TestPasswordSource : public QObject
{
    Q_OBJECT

private slots:
    void fileGivesOneLinePerPassword_data();
    void fileGivesOneLinePerPassword();
    void fileThatCannotBeOpened();
    void standardInputWasBufferedBeyondThePassword();
};

void TestPasswordSource::fileGivesOneLinePerPassword_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QList<QByteArray>>("passwords"); // what each read gives, until one fails

    QTest::newRow("lines") << QByteArray("first\nsecond\n") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("Windows line ends") << QByteArray("first\r\nsecond\r\n") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("last line without its end") << QByteArray("first\nsecond") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("an empty line is an empty password") << QByteArray("\nsecond\n") << QList<QByteArray>{ "", "second" };
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("longer than any first buffer")
        << QByteArray(5000, 'p') + "\n" << QList<QByteArray>{ QByteArray(5000, 'p') };
}

void TestPasswordSource::fileGivesOneLinePerPassword()
{
    QFETCH(QByteArray, contents);
    QFETCH(QList<QByteArray>, passwords);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("passwords");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();

    Terminal::PasswordSource source(path);
    QString error;
    QVERIFY(source.open(&error));
    QVERIFY(!source.isTerminal());
    QList<QByteArray> read;
    QByteArray password;
    while (source.read(QStringLiteral("never shown: "), &password))
        read << password;
    QCOMPARE(read, passwords);
}

void TestPasswordSource::fileThatCannotBeOpened()
{
    Terminal::PasswordSource source(QStringLiteral("/nonexistent/passwords"));
    QString error;
    QVERIFY(!source.open(&error));
    QCOMPARE(error, QStringLiteral("No such file or directory"));
    QByteArray password("left over");
    QVERIFY(!source.read(QString(), &password));
    QVERIFY(password.isEmpty());
}

void TestPasswordSource::standardInputWasBufferedBeyondThePassword()
{
#ifndef Q_OS_UNIX
    QSKIP("uses a pipe as standard input");
#else
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    const QByteArray input("secret one\nsecret two\nthe list of files that follows\n");
    QCOMPARE(write(pipeEnds[1], input.constData(), size_t(input.size())), ssize_t(input.size()));
    close(pipeEnds[1]);
    const int savedInput = dup(0);
    QVERIFY(dup2(pipeEnds[0], 0) == 0);
    close(pipeEnds[0]);

    QByteArray first;
    QByteArray second;
    bool readFirst = false;
    bool readSecond = false;
    {
        Terminal::PasswordSource source(QStringLiteral("-"));
        readFirst = source.read(QString(), &first);
        readSecond = source.read(QString(), &second);
    }
    // Read byte by byte: nothing after the passwords was taken into a buffer that would keep a
    // copy of them and hide the rest of the input from whoever reads it next.
    char rest[256] = {};
    const ssize_t got = read(0, rest, sizeof rest);
    dup2(savedInput, 0);
    close(savedInput);

    QVERIFY(readFirst && readSecond);
    QCOMPARE(first, QByteArray("secret one"));
    QCOMPARE(second, QByteArray("secret two"));
    QCOMPARE(QByteArray(rest, int(got)), QByteArray("the list of files that follows\n"));
#endif
}

QTEST_APPLESS_MAIN(TestPasswordSource)
#include "tst_passwordsource.moc"
