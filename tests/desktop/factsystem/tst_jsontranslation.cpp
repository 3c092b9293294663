/*
 * Checks that texts in fact metadata are translated while the JSON is read, and that enumerations
 * come through intact. The catalogue is loaded once, before the other tests, into the translator
 * held by the application object. The tests then write a small metadata document to a shared
 * temporary directory and look at it as translated JSON, as loaded FactMetaData, or both. A
 * "translateKeys" entry in the document decides which keys are translated; without it the defaults
 * apply.
 */
#include "app/application.h"
#include "factsystem/factmetadata.h"
#include "factsystem/jsonhelper.h"

#include "logcapture.h"
#include "testfiles.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// Metadata texts are looked up in the application's translator for JSON files, with the file
// name as context.
class TestJsonTranslation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() before the other slots, which depend on the catalogue it loads.
    void initTestCase();
    void texts_data();
    void texts();
    void loadedMetaDataCarryTranslations();
    void arrayEnumerationsAreNotWipedByTranslation_data();
    void arrayEnumerationsAreNotWipedByTranslation();

private:
    QString writeFile(const QByteArray& translateKeys);

    // Shared by all tests, which overwrite the same file in it. The file name must stay the same,
    // as it serves as the context for the lookup.
    QTemporaryDir m_dir;
};

void TestJsonTranslation::initTestCase()
{
    // A failure here stops the run, as without the catalogue the expected Japanese texts could not
    // appear.
    QVERIFY(theApp()->jsonTranslator().load(QStringLiteral(":/jsontexts/jsontexts_ja_JP.qm")));
}

// The argument is pasted in right after the header, so it must be empty or a complete entry with
// its trailing comma. An empty path is returned when writing fails.
QString TestJsonTranslation::writeFile(const QByteArray& translateKeys)
{
    const QString path = m_dir.filePath(QStringLiteral("Demo.SettingsGroup.json"));
    // "Size" occurs plain and behind the prefix "#loc.disambiguation#font#". The prefix selects
    // another entry for the same word: 大きさ for the plain text, 文字サイズ for the one marked "font".
    const bool written = TestFiles::write(path,
        "{\"version\": 1, \"fileType\": \"FactMetaData\"," + translateKeys
            + " \"MetaData.Facts\": ["
              "{\"name\": \"language\", \"type\": \"uint32\", \"shortDescription\": \"Language\","
              " \"longDescription\": \"#loc.disambiguation#font#Size\", \"units\": \"pt\","
              " \"enumStrings\": \"System,English\", \"enumValues\": \"0,4\"},"
              "{\"name\": \"size\", \"type\": \"double\", \"shortDescription\": \"Size\","
              " \"longDescription\": \"Not in the catalogue\", \"nested\": {\"shortDescription\": \"Language\"}}]}");
    return written ? path : QString();
}

void TestJsonTranslation::texts_data()
{
    QTest::addColumn<QByteArray>("translateKeys");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");

    // shortDescription, longDescription, units, enumStrings of the first fact; short, long and nested of the second.
    QTest::newRow("default keys") << QByteArray()
                                  << QStringList { "言語", "文字サイズ", "pt", "システム,英語" }
                                  << QStringList { "大きさ", "Not in the catalogue", "言語" };
    // The document's own list replaces the defaults instead of adding to them: units are now
    // translated, while shortDescription and enumStrings stay English, also in the nested object.
    QTest::newRow("own keys") << QByteArray(" \"translateKeys\": \"units,longDescription\",")
                              << QStringList { "Language", "文字サイズ", "ポイント", "System,English" }
                              << QStringList { "Size", "Not in the catalogue", "Language" };
}

void TestJsonTranslation::texts()
{
    QFETCH(QByteArray, translateKeys);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);

    const QString path = writeFile(translateKeys);
    QVERIFY(!path.isEmpty());
    int version = 0;
    QString errorText;
    const QJsonObject root =
        JsonHelper::openInternalJsonFile(path, QStringLiteral("FactMetaData"), 1, 1, version, errorText);
    QCOMPARE(errorText, QString());
    QCOMPARE(version, 1);
    const QJsonArray facts = root.value(QStringLiteral("MetaData.Facts")).toArray();
    const QJsonObject a = facts.at(0).toObject();
    const QJsonObject b = facts.at(1).toObject();
    // The order matches the columns of the data function, and the raw JSON is read, so enumStrings
    // is still one comma-separated text.
    QCOMPARE(QStringList({ a.value("shortDescription").toString(), a.value("longDescription").toString(),
                 a.value("units").toString(), a.value("enumStrings").toString() }),
        first);
    QCOMPARE(QStringList({ b.value("shortDescription").toString(), b.value("longDescription").toString(),
                 b.value("nested").toObject().value("shortDescription").toString() }),
        second);
}

void TestJsonTranslation::loadedMetaDataCarryTranslations()
{
    const QString path = writeFile(QByteArray());
    QObject owner;
    LogCapture log;
    const QMap<QString, FactMetaData*> map = FactMetaData::metaDataMapFromFile(path, &owner);
    QCOMPARE(log.texts(QtWarningMsg), QStringList());
    const FactMetaData* language = map.value(QStringLiteral("language"));
    QVERIFY(language);
    QCOMPARE(language->shortDescription(), QStringLiteral("言語"));
    // The text is translated as a whole and split afterwards. A translation therefore needs as
    // many labels as there are values, here 2, or the counts would not match.
    QCOMPARE(language->enumStrings(), QStringList({ QStringLiteral("システム"), QStringLiteral("英語") }));
    QCOMPARE(language->enumValues(), QVariantList({ QVariant(uint(0)), QVariant(uint(4)) }));
}

void TestJsonTranslation::arrayEnumerationsAreNotWipedByTranslation_data()
{
    QTest::addColumn<QByteArray>("translateKeys");
    QTest::addColumn<QStringList>("labels");

    // "Beta" is not in the catalogue.
    QTest::newRow("labels translated one by one") << QByteArray() << QStringList { "システム", "英語", "Beta" };
    // The list names enumValues but not enumStrings, so the labels stay English and the
    // translation step meets an array that contains numbers.
    QTest::newRow("labels not among the keys") << QByteArray(" \"translateKeys\": \"shortDescription,enumValues\",")
                                               << QStringList { "System", "English", "Beta" };
}

void TestJsonTranslation::arrayEnumerationsAreNotWipedByTranslation()
{
    QFETCH(QByteArray, translateKeys);
    QFETCH(QStringList, labels);

    // The same name as in writeFile(), since it selects the catalogue context; under another name
    // "System" and "English" would not be found.
    const QString path = m_dir.filePath(QStringLiteral("Demo.SettingsGroup.json"));
    QVERIFY(TestFiles::write(path,
        "{\"version\": 1, \"fileType\": \"FactMetaData\"," + translateKeys
            + " \"MetaData.Facts\": [{\"name\": \"mode\", \"type\": \"uint32\","
              " \"enumStrings\": [\"System\", \"English\", \"Beta\"], \"enumValues\": [0, 4, \"11\"]}]}"));

    int version = 0;
    QString errorText;
    const QJsonObject root =
        JsonHelper::openInternalJsonFile(path, QStringLiteral("FactMetaData"), 1, 1, version, errorText);
    QCOMPARE(errorText, QString());
    const QJsonObject fact = root.value(QStringLiteral("MetaData.Facts")).toArray().at(0).toObject();
    // The array must still be an array after translation, with its elements in the same order.
    QCOMPARE(fact.value(QStringLiteral("enumStrings")).toArray(), QJsonArray::fromStringList(labels));
    // Numbers stay numbers, also where the key is translated; a text without a translation stays as written.
    QCOMPARE(fact.value(QStringLiteral("enumValues")).toArray(), QJsonArray({ 0, 4, QStringLiteral("11") }));

    QObject owner;
    LogCapture log;
    const QMap<QString, FactMetaData*> map = FactMetaData::metaDataMapFromFile(path, &owner);
    QCOMPARE(log.texts(QtWarningMsg), QStringList());
    const FactMetaData* mode = map.value(QStringLiteral("mode"));
    QVERIFY(mode);
    QCOMPARE(mode->enumStrings(), labels);
    // The text "11" ends up as the number 11 like its neighbours, once converted to the fact's
    // type.
    QCOMPARE(mode->enumValues(), QVariantList({ QVariant(uint(0)), QVariant(uint(4)), QVariant(uint(11)) }));
}

int main(int argc, char** argv)
{
    // Built before the tests run, because initTestCase() reaches the translator through theApp().
    // The standard Qt Test main macros would create a plain Qt application object instead.
    Application app(argc, argv);
    TestJsonTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jsontranslation.moc"
