#include "factsystem/factmetadata.h"
#include "factsystem/jsonhelper.h"

#include "logcapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestJsonLoader : public QObject
{
    Q_OBJECT

private slots:
    void shippedFileGivesTwoSettings();
};

void TestJsonLoader::shippedFileGivesTwoSettings()
{
    LogCapture log;
    QObject owner;
    const QMap<QString, FactMetaData*> map =
        FactMetaData::metaDataMapFromFile(QStringLiteral(":/json/App.SettingsGroup.json"), &owner);
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(map.keys(), QStringList({ QStringLiteral("appFontPointSize"), QStringLiteral("language") }));

    const FactMetaData* font = map.value(QStringLiteral("appFontPointSize"));
    QCOMPARE(font->parent(), &owner);
    QCOMPARE(font->type(), FactMetaData::Double);
    QVERIFY(font->defaultAvailable());
    QCOMPARE(font->rawDefault(), QVariant(0.0));
    QCOMPARE(font->rawMin(), QVariant(6.0));
    QCOMPARE(font->rawMax(), QVariant(48.0));
    QCOMPARE(font->decimalPlaces(), 0);
    QCOMPARE(font->shortDescription(), QStringLiteral("Application font size"));
    QCOMPARE(font->longDescription(), QStringLiteral("The point size for the default font used."));
    QCOMPARE(font->units(), QStringLiteral("pt"));
    QVERIFY(font->enumStrings().isEmpty());

    const FactMetaData* language = map.value(QStringLiteral("language"));
    QCOMPARE(language->type(), FactMetaData::Uint32);
    QCOMPARE(language->shortDescription(), QStringLiteral("Language"));
    QVERIFY(language->defaultAvailable());
    QCOMPARE(language->rawDefault().toUInt(), 0u);
    QCOMPARE(language->rawMin(), QVariant(uint(0)));
    QCOMPARE(language->rawMax(), QVariant(uint(4294967295u)));
    QVERIFY(language->minIsTypeDefault());
    QVERIFY(language->maxIsTypeDefault());
    QCOMPARE(language->enumStrings(),
        QStringList({ QStringLiteral("System"), QStringLiteral("English"), QStringLiteral("日本語 (Japanese)"),
            QStringLiteral("繁體中文（台灣） (Traditional Chinese (Taiwan))") }));
    QCOMPARE(language->enumValues(), QVariantList({ QVariant(uint(0)), QVariant(uint(4)), QVariant(uint(11)), QVariant(uint(20)) }));
    for (const QVariant& value : language->enumValues())
        QCOMPARE(value.metaType(), QMetaType::fromType<uint>());
}

QTEST_GUILESS_MAIN(TestJsonLoader)
#include "tst_jsonloader.moc"
