/*
 * Runs SettingsFact against the real default QSettings store and checks what lands there, what a
 * later fact reads back, and when observers are told. Enciphered values are opened with the
 * configured key, so these tests also tie SettingsFact to SettingsCipher. The tests share one
 * store and reuse setting names, which is why it is emptied after each of them. Facts and their
 * metadata hang on a local QObject and go with it at the end of the test.
 */
#include "app/application.h"
#include "factsystem/factmetadata.h"
#include "settings/settingscipher.h"
#include "settings/settingsfact.h"

#include "logcapture.h"

#include <QSettings>
#include <QtTest>

// Lets the enum be a column of a data table and be fetched from it.
Q_DECLARE_METATYPE(FactMetaData::ValueType)

namespace {

// An invalid defaultValue leaves the metadata without a default, which is a case of its own and
// not the same as a default of zero or empty text. The owner deletes the result.
FactMetaData* metaData(QObject* owner, FactMetaData::ValueType type, const QString& name, const QVariant& defaultValue)
{
    auto* result = new FactMetaData(type, name, owner);
    if (defaultValue.isValid())
        result->setRawDefault(defaultValue);
    return result;
}

QString decipher(const QString& stored)
{
    QByteArray key;
    QString errorText;
    // The failure comes back as the text itself, so the comparison in the calling test fails and
    // shows the reason.
    if (!SettingsCipher::configuredKey(key, errorText))
        return QStringLiteral("no key: ") + errorText;
    return SettingsCipher(key).decryptText(stored);
}

} // namespace

class TestSettingsFact : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void storage_data();
    void storage();
    void valueObserversSeeTheStoreBeforeTheWrite();
    void withoutDefaultNothingIsRead();
    void damagedEncipheredValueReadsEmpty();
    void overLongEncipheredValueIsNotStored();
};

// Qt Test calls this after each test function and each data row, passed or failed. Without it the
// value written by one row would be found by the next, which expects an untouched store.
void TestSettingsFact::cleanup()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

void TestSettingsFact::storage_data()
{
    QTest::addColumn<FactMetaData::ValueType>("type");
    QTest::addColumn<QString>("group");
    // The flag given to the fact, as opposed to the enciphered column, which says what is expected
    // in the store. They differ where the type is not a string.
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("enciphered");

    QTest::newRow("enciphered string") << FactMetaData::String << QString() << true << QVariant(QStringLiteral("none"))
                                       << QVariant(QStringLiteral("hunter2 日本")) << true;
    QTest::newRow("enciphered string in a group") << FactMetaData::String << QStringLiteral("Vault") << true
                                                  << QVariant(QStringLiteral("none")) << QVariant(QStringLiteral("pw"))
                                                  << true;
    // The flag is kept, and encrypted() reports it, but a number is written as it is: 2.5 is
    // stored as 2.5.
    QTest::newRow("flag on a number is stored in the clear")
        << FactMetaData::Double << QString() << true << QVariant(1.0) << QVariant(2.5) << false;
    QTest::newRow("plain string") << FactMetaData::String << QStringLiteral("Vault") << false
                                  << QVariant(QStringLiteral("none")) << QVariant(QStringLiteral("clear")) << false;
    QTest::newRow("unsigned in a group") << FactMetaData::Uint32 << QStringLiteral("Grp") << false << QVariant(uint(3))
                                         << QVariant(uint(9)) << false;
}

void TestSettingsFact::storage()
{
    QFETCH(FactMetaData::ValueType, type);
    QFETCH(QString, group);
    QFETCH(bool, encrypted);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, written);
    QFETCH(bool, enciphered);

    // QSettings puts a group before the name with a slash, giving Vault/secret; without a group
    // the name stands alone.
    const QString key = group.isEmpty() ? QStringLiteral("secret") : group + QStringLiteral("/secret");
    QObject owner;
    LogCapture log;
    auto* fact = new SettingsFact(group, metaData(&owner, type, QStringLiteral("secret"), defaultValue), &owner, encrypted);
    QCOMPARE(fact->encrypted(), encrypted);
    QCOMPARE(fact->settingsGroup(), group);
    QCOMPARE(fact->tag(), 0);
    QVERIFY(fact->visible());
    QCOMPARE(fact->property("value"), defaultValue);
    // Reading the default writes nothing.
    QVERIFY(!QSettings().contains(key));

    QVERIFY(fact->setProperty("value", written));
    // A new QSettings object sees the write at once, since objects on the same store in one
    // process share their pending changes.
    const QVariant storedValue = QSettings().value(key);
    QVERIFY(storedValue.isValid());
    if (enciphered) {
        QVERIFY(storedValue.toString() != written.toString());
        // Being different from the clear text is not enough: the stored text must also open under
        // the configured key.
        QCOMPARE(decipher(storedValue.toString()), written.toString());
    } else {
        // Compared as text, so the type the store hands back does not matter.
        QCOMPARE(storedValue.toString(), written.toString());
    }

    // Built after the write, with the same metadata and group, so its value must come from the
    // store and not from the first fact.
    auto* reloaded = new SettingsFact(group, fact->metaData(), &owner, encrypted);
    QCOMPARE(reloaded->property("value"), written);
    // QVariant equality converts between number types, so the type needs its own check: an
    // unsigned 9 must not come back as a signed one.
    QCOMPARE(reloaded->rawValue().metaType(), written.metaType());
    QCOMPARE(log.texts(QtWarningMsg), QStringList());
}

void TestSettingsFact::valueObserversSeeTheStoreBeforeTheWrite()
{
    QObject owner;
    auto* fact = new SettingsFact(QString(), metaData(&owner, FactMetaData::Double, QStringLiteral("size"), 1.0), &owner);
    QStringList seen;
    connect(fact, &Fact::valueChanged, &owner,
        [&seen] { seen << QStringLiteral("value, stored ") + QSettings().value(QStringLiteral("size")).toString(); });
    connect(fact, &Fact::rawValueChanged, &owner,
        [&seen] { seen << QStringLiteral("raw, stored ") + QSettings().value(QStringLiteral("size")).toString(); });
    fact->setProperty("value", 7);
    // Pins the order: valueChanged, then the write, then rawValueChanged. A slot on valueChanged
    // that reads the store finds the former state, here nothing; one on rawValueChanged finds 7.
    QCOMPARE(seen, QStringList({ QStringLiteral("value, stored "), QStringLiteral("raw, stored 7") }));
}

void TestSettingsFact::withoutDefaultNothingIsRead()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("count"), 5);
    }
    QObject owner;
    auto* fact = new SettingsFact(QString(), metaData(&owner, FactMetaData::Uint32, QStringLiteral("count"), QVariant()), &owner);
    // The stored 5 is ignored for want of a default, and the value is a plain int 0 although the
    // metadata says Uint32.
    QCOMPARE(fact->rawValue(), QVariant(int(0)));
    QCOMPARE(fact->rawValue().metaType(), QMetaType::fromType<int>());
}

void TestSettingsFact::damagedEncipheredValueReadsEmpty()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("secret"), QStringLiteral("not*base64"));
    }
    QObject owner;
    LogCapture log;
    auto* fact = new SettingsFact(
        QString(), metaData(&owner, FactMetaData::String, QStringLiteral("secret"), QStringLiteral("none")), &owner, true);
    // The default does not stand in for a value that cannot be deciphered: the result is empty
    // text, not none. With an unusable key the default does stand.
    QCOMPARE(fact->property("value"), QVariant(QString()));
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Settings cipher: the stored value is not valid base64") });
}

void TestSettingsFact::overLongEncipheredValueIsNotStored()
{
    QObject owner;
    auto* fact = new SettingsFact(
        QString(), metaData(&owner, FactMetaData::String, QStringLiteral("secret"), QStringLiteral("none")), &owner, true);
    fact->setProperty("value", QStringLiteral("short"));
    // Kept as ciphertext. Enciphering the same text again would give other characters, so finding
    // this exact text later proves that nothing was rewritten.
    const QString before = QSettings().value(QStringLiteral("secret")).toString();
    QCOMPARE(decipher(before), QStringLiteral("short"));

    LogCapture log;
    // 4000 bytes exceed the limit of 3055. The cipher answers with empty text, which must not
    // replace the earlier value.
    fact->setProperty("value", QString(4000, QLatin1Char('x')));
    QCOMPARE(QSettings().value(QStringLiteral("secret")).toString(), before);
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList { QStringLiteral("Settings cipher: a value of 4000 UTF-8 bytes is over the limit of 3055 and is not stored") });
}

int main(int argc, char** argv)
{
    // No names or settings format are set here; the default-built QSettings objects use what
    // stands once this object exists.
    Application app(argc, argv);
    TestSettingsFact test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfact.moc"
