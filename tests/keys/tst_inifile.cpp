#include "keys/inifile.h"
#include "testfiles.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The store file is read and written without Qt's settings objects; both must agree with them
// on every value, whichever side wrote it.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void valuesAgreeWithQtsSettingsFile_data();
    void valuesAgreeWithQtsSettingsFile();
    void rewriteKeepsEverythingElse();
    void completeLastValueWithoutLineFeedIsNotCut_data();
    void completeLastValueWithoutLineFeedIsNotCut();
};

void TestIniFile::valuesAgreeWithQtsSettingsFile_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("plain name") << QVariant(QStringLiteral("drone_1"));
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("spaces at both ends") << QVariant(QStringLiteral("  two words "));
    QTest::newRow("separators") << QVariant(QStringLiteral("a;b,c=d"));
    QTest::newRow("quotes and backslashes") << QVariant(QStringLiteral("say \"hi\" \\ bye"));
    QTest::newRow("control characters") << QVariant(QStringLiteral("line\nfeed\ttab\r\a\x01" "1f"));
    QTest::newRow("NUL before a hex digit") << QVariant(QString(QChar(0)) + QStringLiteral("abc"));
    // The mark came right after an escape, where a new piece of text began, and was dropped.
    QTest::newRow("NUL then a byte-order mark") << QVariant(QString(QChar(0)) + QChar(0xFEFF));
    QTest::newRow("byte-order mark first") << QVariant(QString(QChar(0xFEFF)) + QStringLiteral("name"));
    QTest::newRow("byte-order mark after a tab") << QVariant(QStringLiteral("a\t") + QChar(0xFEFF));
    QTest::newRow("non-ASCII") << QVariant(QStringLiteral("caf\u00e9 \u30c9\u30ed\u30fc\u30f3"));
    QTest::newRow("leading at sign") << QVariant(QStringLiteral("@ByteArray(not bytes)"));
    QTest::newRow("number") << QVariant(QStringLiteral("42"));
    QTest::newRow("Base64 bytes") << QVariant(QByteArray("-----BEGIN PUBLIC KEY-----\nMIIB\n").toBase64());
    QByteArray all;
    for (int c = 0; c < 256; ++c)
        all.append(char(c));
    QTest::newRow("every byte") << QVariant(all);
    QTest::newRow("empty bytes") << QVariant(QByteArray(""));
}

void TestIniFile::valuesAgreeWithQtsSettingsFile()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Written here, read by Qt.
    const QString ours = dir.filePath(QStringLiteral("ours.ini"));
    QVERIFY(TestFiles::write(ours, Keys::replaceIniGroup(Keys::ParsedIni(), QStringLiteral("Keypairs"),
                                                         { { QStringLiteral("1/name"), value } })));
    {
        const QSettings qt(ours, QSettings::IniFormat);
        QCOMPARE(qt.value(QStringLiteral("Keypairs/1/name")), value);
        QCOMPARE(qt.status(), QSettings::NoError);
    }

    // Written by Qt, read here.
    const QString theirs = dir.filePath(QStringLiteral("theirs.ini"));
    {
        QSettings qt(theirs, QSettings::IniFormat);
        qt.setValue(QStringLiteral("Keypairs/1/name"), value);
        qt.setValue(QStringLiteral("Keypairs/size"), 1);
    }
    const Keys::ParsedIni parsed = Keys::parseIni(TestFiles::read(theirs), QStringLiteral("Keypairs"));
    QVERIFY(parsed.found);
    QVERIFY2(parsed.problems.isEmpty(), qPrintable(parsed.problems.join(QLatin1Char('\n'))));
    QCOMPARE(parsed.group.values.value(QStringLiteral("1/name")), value);
    QCOMPARE(parsed.group.values.value(QStringLiteral("size")).toString(), QStringLiteral("1"));
}

void TestIniFile::rewriteKeepsEverythingElse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.conf"));
    const QString folder = QStringLiteral("/tmp/a folder; with, \"odd\" = names/\u00e9");
    {
        QSettings qt(path, QSettings::IniFormat);
        qt.setValue(QStringLiteral("lastDirectory"), folder);
        qt.setValue(QStringLiteral("Keypairs/1/name"), QStringLiteral("old"));
        qt.setValue(QStringLiteral("Keypairs/size"), 1);
        qt.setValue(QStringLiteral("Zulu/inner/value"), 7);
    }
    const Keys::ParsedIni parsed = Keys::parseIni(TestFiles::read(path), QStringLiteral("Keypairs"));
    QVERIFY(TestFiles::write(path, Keys::replaceIniGroup(parsed, QStringLiteral("Keypairs"),
                                                         { { QStringLiteral("1/name"), QStringLiteral("new") },
                                                           { QStringLiteral("2/name"), QStringLiteral("second") },
                                                           { QStringLiteral("size"), 2 } })));

    const QSettings qt(path, QSettings::IniFormat);
    QCOMPARE(qt.status(), QSettings::NoError);
    QCOMPARE(qt.value(QStringLiteral("lastDirectory")).toString(), folder);
    QCOMPARE(qt.value(QStringLiteral("Zulu/inner/value")).toInt(), 7);
    QCOMPARE(qt.value(QStringLiteral("Keypairs/1/name")).toString(), QStringLiteral("new"));
    QCOMPARE(qt.value(QStringLiteral("Keypairs/2/name")).toString(), QStringLiteral("second"));
    QCOMPARE(qt.value(QStringLiteral("Keypairs/size")).toInt(), 2);
    QCOMPARE(qt.allKeys().size(), 5);
}

void TestIniFile::completeLastValueWithoutLineFeedIsNotCut_data()
{
    QTest::addColumn<QByteArray>("lastLine"); // the file's last line, without a line feed
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QVariant>("value");     // what a value that is not cut reads as

    const QByteArray key = QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n").toBase64();
    QTest::newRow("whole byte array") << "1\\privateKey=@ByteArray(" + key + ")" << false << QVariant(key);
    QTest::newRow("whole byte array, Media::quoted") << "1\\privateKey=\"@ByteArray(" + key + "=)\"" << false
                                              << QVariant(key + "=");
    QTest::newRow("whole name") << QByteArray("1\\privateKey=drone") << false << QVariant(QStringLiteral("drone"));
    QTest::newRow("text beginning with an at sign") << QByteArray("1\\privateKey=@@ByteArray(") << false
                                                    << QVariant(QStringLiteral("@ByteArray("));
    QTest::newRow("byte array without its bracket") << "1\\privateKey=@ByteArray(" + key.left(20) << true << QVariant();
    QTest::newRow("string without its bracket") << QByteArray("1\\privateKey=@String(\\0ab") << true << QVariant();
    QTest::newRow("open quote") << QByteArray("1\\privateKey=\"a;b") << true << QVariant();
    QTest::newRow("escape without its character") << QByteArray("1\\privateKey=ab\\") << true << QVariant();
}

void TestIniFile::completeLastValueWithoutLineFeedIsNotCut()
{
    QFETCH(QByteArray, lastLine);
    QFETCH(bool, cut);
    QFETCH(QVariant, value);

    const Keys::ParsedIni parsed = Keys::parseIni("[Keypairs]\n1\\name=drone\n" + lastLine, QStringLiteral("Keypairs"));
    const QString key = QStringLiteral("1/privateKey");
    QCOMPARE(parsed.group.cutShort.contains(key), cut);
    QCOMPARE(parsed.problems.isEmpty(), !cut);
    if (!cut)
        QCOMPARE(parsed.group.values.value(key), value);
    // The same line ended by a line feed reads the same.
    const Keys::ParsedIni ended = Keys::parseIni("[Keypairs]\n1\\name=drone\n" + lastLine + '\n', QStringLiteral("Keypairs"));
    if (!cut)
        QCOMPARE(ended.group.values.value(key), value);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
