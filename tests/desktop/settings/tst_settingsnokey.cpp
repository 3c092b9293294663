/*
 * Puts an unusable key file in place, then checks that an enciphered setting reads as its default
 * and that a write leaves the store alone. Each refusal gives one warning ending in the cipher's
 * own reason. The key file has to be there before the first fact is built.
 */
#include "app/application.h"
#include "factsystem/factmetadata.h"
#include "settings/settingscipher.h"
#include "settings/settingsfact.h"

#include "logcapture.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

// With a key file that holds no usable key, an enciphered setting is neither read nor written.
class TestSettingsNoKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encipheredSettingKeepsItsDefault();

private:
    QString m_keyFile;
};

void TestSettingsNoKey::initTestCase()
{
    m_keyFile = SettingsCipher::keyFilePath();
    // The folder may not exist yet in a new configuration location; mkpath also succeeds when it
    // does.
    QVERIFY(QDir().mkpath(QFileInfo(m_keyFile).absolutePath()));
    // Five bytes where 32 are needed.
    QVERIFY(TestFiles::write(m_keyFile, "short"));
}

void TestSettingsNoKey::encipheredSettingKeepsItsDefault()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("secret"), QStringLiteral("c20iBYMlsG7hOVJ2s5IzROUxMOPvrRQg"));
    }
    const QString reason = QStringLiteral("the key file %1 does not hold 32 bytes").arg(m_keyFile);

    QObject owner;
    auto* metaData = new FactMetaData(FactMetaData::String, QStringLiteral("secret"), &owner);
    metaData->setRawDefault(QStringLiteral("none"));
    // Opened before the fact is built, so a warning from its constructor is caught too.
    LogCapture log;
    auto* fact = new SettingsFact(QString(), metaData, &owner, true);
    QCOMPARE(fact->property("value"), QVariant(QStringLiteral("none")));
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList { QStringLiteral("Enciphered setting secret not read, its default stands: ") + reason });

    // Drops the warning about reading, so that the next comparison sees the one about writing
    // alone.
    log.clear();
    fact->setProperty("value", QStringLiteral("new secret"));
    // The earlier value stays, as it may be readable again once the right key is back.
    QCOMPARE(QSettings().value(QStringLiteral("secret")).toString(), QStringLiteral("c20iBYMlsG7hOVJ2s5IzROUxMOPvrRQg"));
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Enciphered setting secret not written: ") + reason });

    // The unusable file is left as it is.
    QFile file(m_keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("short"));
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    TestSettingsNoKey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsnokey.moc"
