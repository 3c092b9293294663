/*
 * Exercises the loading of fact metadata from JSON and the JSON helper functions beneath it. The
 * loader tests pass a shipped resource, a temporary file or a parsed array to FactMetaData, then
 * compare the messages collected by LogCapture, the keys of the returned map and selected
 * properties of the entries. Data slots feed the table-driven tests, with expected messages
 * spelled out in full, so a change of wording in the loader shows up here as a failure. The
 * remaining tests call JsonHelper directly for type names, key rules, translation keys, file
 * headers, number conversion and parsing. A LogCapture has to exist before the call it observes,
 * and the owner object receives the metadata that is created.
 */
#include "factsystem/factmetadata.h"
#include "factsystem/jsonhelper.h"

#include "logcapture.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The fragment is pasted in unescaped, so it must be valid JSON itself. It need not be an array:
// header("{}") builds a document whose facts are an object, which one failure row relies on.
QByteArray header(const QByteArray& facts)
{
    return "{\"version\": 1, \"fileType\": \"FactMetaData\", \"MetaData.Facts\": " + facts + "}";
}

// The few members a row checks, by name.
QVariant member(const FactMetaData* metaData, const QString& name)
{
    // Converted to int because the rows store int(FactMetaData::...) in their check maps, and both
    // sides then compare as plain integers.
    if (name == QLatin1String("type"))
        return int(metaData->type());
    // An invalid QVariant stands for "no default", which lets a row tell a missing default from a
    // default of 0.
    if (name == QLatin1String("default"))
        return metaData->defaultAvailable() ? metaData->rawDefault() : QVariant();
    if (name == QLatin1String("min"))
        return metaData->rawMin();
    if (name == QLatin1String("max"))
        return metaData->rawMax();
    if (name == QLatin1String("invalidMax"))
        return metaData->rawInvalidMax();
    if (name == QLatin1String("enumStrings"))
        return metaData->enumStrings();
    if (name == QLatin1String("enumValues"))
        return metaData->enumValues();
    if (name == QLatin1String("shortDescription"))
        return metaData->shortDescription();
    if (name == QLatin1String("units"))
        return metaData->units();
    if (name == QLatin1String("decimalPlaces"))
        return metaData->decimalPlaces();
    if (name == QLatin1String("increment"))
        return metaData->rawIncrement();
    if (name == QLatin1String("hasControl"))
        return metaData->hasControl();
    if (name == QLatin1String("fdhRebootRequired"))
        return metaData->fdhRebootRequired();
    // Returning a text instead of an invalid QVariant makes a misspelled member name fail. With
    // QVariant() here, a typo in a row that expects no value would pass unnoticed.
    return QStringLiteral("unknown member %1").arg(name);
}

} // namespace

// Qt Test runs the private slots in the order declared, and calls a test once per row where a slot
// of the same name ending in _data exists. The functions share no members, so rows and tests do
// not depend on one another.
class TestJsonLoader : public QObject
{
    Q_OBJECT

private slots:
    void shippedFileGivesTwoSettings();
    void fileFailuresGiveEmptyMap_data();
    void fileFailuresGiveEmptyMap();
    void factObjects_data();
    void factObjects();
    void definesFeedEnumerations();
    void jsonTypeName_data();
    void jsonTypeName();
    void checkKeys_data();
    void checkKeys();
    void defaultTranslateKeysRecordsDefaults_data();
    void defaultTranslateKeysRecordsDefaults();
    void externalFileHeader();
    void doubleOrNaN();
};

void TestJsonLoader::shippedFileGivesTwoSettings()
{
    // Created ahead of the load so that messages from the load are caught.
    LogCapture log;
    QObject owner;
    const QMap<QString, FactMetaData*> map =
        FactMetaData::metaDataMapFromFile(QStringLiteral(":/json/App.SettingsGroup.json"), &owner);
    // The shipped resource has to load without a message; the tests with deliberately bad input
    // compare against expected warnings instead.
    QCOMPARE(log.texts(), QStringList());
    // QMap hands out its keys in sorted order, so this list is alphabetical whatever the order of
    // the facts in the resource.
    QCOMPARE(map.keys(), QStringList({ QStringLiteral("appFontPointSize"), QStringLiteral("language") }));

    const FactMetaData* font = map.value(QStringLiteral("appFontPointSize"));
    QCOMPARE(font->parent(), &owner);
    QCOMPARE(font->type(), FactMetaData::Double);
    QVERIFY(font->defaultAvailable());
    // The default of 0 lies below the minimum of 6 checked next. It must survive all the same, so
    // the loader may not reject a default for being outside the declared limits.
    QCOMPARE(font->rawDefault(), QVariant(0.0));
    QCOMPARE(font->rawMin(), QVariant(6.0));
    QCOMPARE(font->rawMax(), QVariant(48.0));
    QCOMPARE(font->decimalPlaces(), 0);
    QCOMPARE(font->shortDescription(), QStringLiteral("Application font size"));
    QCOMPARE(font->longDescription(), QStringLiteral("The point size for the default font used."));
    QCOMPARE(font->units(), QStringLiteral("pt"));
    QVERIFY(font->enumStrings().isEmpty());
    // An absent increment is reported as NaN. As NaN is not equal to itself, the test asks
    // std::isnan() instead of comparing values.
    QVERIFY(std::isnan(font->rawIncrement()));
    QVERIFY(font->hasControl());
    QVERIFY(!font->fdhRebootRequired());

    const FactMetaData* language = map.value(QStringLiteral("language"));
    QCOMPARE(language->parent(), &owner);
    QCOMPARE(language->type(), FactMetaData::Uint32);
    QCOMPARE(language->shortDescription(), QStringLiteral("Language"));
    QVERIFY(language->defaultAvailable());
    QCOMPARE(language->rawDefault(), QVariant(uint(0)));
    QCOMPARE(language->rawMin(), QVariant(uint(0)));
    QCOMPARE(language->rawMax(), QVariant(uint(4294967295u)));
    // The limits equal the full uint32 range, 0 to 4294967295, and both flags must report that
    // they come from the type and not from a narrower setting.
    QVERIFY(language->minIsTypeDefault());
    QVERIFY(language->maxIsTypeDefault());
    // Labels and values correspond by position: the third label, Japanese, belongs to the third
    // value, 11.
    QCOMPARE(language->enumStrings(),
        QStringList({ QStringLiteral("System"), QStringLiteral("English"), QStringLiteral("日本語 (Japanese)"),
            QStringLiteral("繁體中文（台灣） (Traditional Chinese (Taiwan))") }));
    QCOMPARE(language->enumValues(),
        QVariantList({ QVariant(uint(0)), QVariant(uint(4)), QVariant(uint(11)), QVariant(uint(20)) }));
    // QVariant equality converts between numeric types, so an int 4 would also match uint(4)
    // above. Checking the meta type pins down that the values are really stored as uint.
    for (const QVariant& value : language->enumValues())
        QCOMPARE(value.metaType(), QMetaType::fromType<uint>());
}

void TestJsonLoader::fileFailuresGiveEmptyMap_data()
{
    // The warning column may hold a %1 marker, which the test replaces with the path of the
    // temporary file, known only once the row runs.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");

    const QString wrapped = QStringLiteral("Internal Error: Json file: '%1'. ");
    QTest::newRow("version 2") << QByteArray("{\"version\": 2, \"fileType\": \"FactMetaData\", \"MetaData.Facts\": []}")
                               << wrapped + QStringLiteral("File version 2 is newer than current supported version 1");
    QTest::newRow("version 0") << QByteArray("{\"version\": 0, \"fileType\": \"FactMetaData\", \"MetaData.Facts\": []}")
                               << wrapped + QStringLiteral("File version 0 is no longer supported");
    // The message speaks of version 0 although the file says 1.5, since QJsonValue::toInt() falls
    // back to 0 for a number that is not whole. The file is therefore refused as too old, not as
    // malformed.
    QTest::newRow("version not integral")
        << QByteArray("{\"version\": 1.5, \"fileType\": \"FactMetaData\", \"MetaData.Facts\": []}")
        << wrapped + QStringLiteral("File version 0 is no longer supported");
    // These contents also lack the facts array, yet the file type is what gets reported: the
    // header is judged before the body.
    QTest::newRow("file type Mission") << QByteArray("{\"version\": 1, \"fileType\": \"Mission\"}")
                                       << wrapped + QStringLiteral("Incorrect file type key expected:FactMetaData actual:Mission");
    // The file type must match in case as well, unlike the type names of facts, where "DOUBLE" is
    // accepted.
    QTest::newRow("file type in other case") << QByteArray("{\"version\": 1, \"fileType\": \"factmetadata\"}")
                                             << wrapped + QStringLiteral("Incorrect file type key expected:FactMetaData actual:factmetadata");
    // Missing keys are gathered into a single message instead of one warning for each key.
    QTest::newRow("no header") << QByteArray("{\"MetaData.Facts\": []}")
                               << wrapped + QStringLiteral("The following required keys are missing: fileType, version");
    // The three parts after the dash are the key, the type found and the type wanted, so
    // version:String:Double means that a text stood where a number belongs.
    QTest::newRow("version as text") << QByteArray("{\"version\": \"1\", \"fileType\": \"FactMetaData\"}")
                                     << wrapped + QStringLiteral("Incorrect value type - key:type:expected version:String:Double");
    // Without an object at the root there is no header to check, hence a separate message that
    // ends with the path and lacks the usual prefix.
    QTest::newRow("root is an array") << QByteArray("[1, 2]")
                                      << QStringLiteral("Internal Error: Root of json file is not object: %1");
    // A good header followed by a bad body gives a message without the path, so the text has no %1
    // marker. The same holds for the two rows below.
    QTest::newRow("no facts") << QByteArray("{\"version\": 1, \"fileType\": \"FactMetaData\"}")
                              << QStringLiteral("Json document incorrect format: The following required keys are missing: MetaData.Facts");
    QTest::newRow("facts not an array")
        << header("{}")
        << QStringLiteral("Json document incorrect format: Incorrect value type - key:type:expected MetaData.Facts:Object:Array");
    // The facts array is valid and empty here, so the defines are the sole reason for the refusal.
    QTest::newRow("defines not an object")
        << QByteArray("{\"version\": 1, \"fileType\": \"FactMetaData\", \"MetaData.Defines\": [], \"MetaData.Facts\": []}")
        << QStringLiteral("Json document incorrect format: Incorrect value type - key:type:expected MetaData.Defines:Array:Object");
}

void TestJsonLoader::fileFailuresGiveEmptyMap()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);

    // A fresh directory for each row, removed with its file when the row ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bad.SettingsGroup.json"));
    QVERIFY(TestFiles::write(path, content));

    QObject owner;
    LogCapture log;
    QVERIFY(FactMetaData::metaDataMapFromFile(path, &owner).isEmpty());
    // The marker is looked for first because QString::arg() itself prints a warning when the text
    // has none, which would add noise to the log under test.
    QCOMPARE(log.texts(QtWarningMsg), QStringList { warning.contains(QLatin1String("%1")) ? warning.arg(path) : warning });
    // An empty map alone would not show leftovers; the owner must not have gained children from
    // the refused load either.
    QVERIFY(owner.children().isEmpty());
}

void TestJsonLoader::factObjects_data()
{
    // A row gives the bare facts array, the warnings in the order they are issued, the sorted keys
    // of the resulting map and the properties expected of the first entry in that map. Properties
    // of later entries are not checked.
    QTest::addColumn<QByteArray>("facts");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantMap>("checks");

    // A refused object is not left out of the map: it yields an entry with an empty name and the
    // type Uint32. That is why the names column holds one empty string and not an empty list.
    QTest::newRow("without type")
        << QByteArray("[{\"name\": \"a\"}]")
        << QStringList { QStringLiteral("The following required keys are missing: type") } << QStringList { QString() }
        << QVariantMap { { QStringLiteral("type"), int(FactMetaData::Uint32) } };
    // The unrecognised key "comment" draws no warning of its own; just the two missing keys are
    // reported.
    QTest::newRow("without name and type")
        << QByteArray("[{\"comment\": \"x\"}]")
        << QStringList { QStringLiteral("The following required keys are missing: name, type") }
        << QStringList { QString() } << QVariantMap { { QStringLiteral("type"), int(FactMetaData::Uint32) } };
    // Both elements are refused and both end up with the empty name, the second losing its "a" to
    // the unknown type. The second placeholder then collides with the first, which explains the
    // third warning, where nothing follows the colon.
    QTest::newRow("two unnamed entered once")
        << QByteArray("[{}, {\"name\": \"a\", \"type\": \"decimal\"}]")
        << QStringList { QStringLiteral("The following required keys are missing: name, type"),
               QStringLiteral("Unknown type decimal"), QStringLiteral("Duplicate fact name: ") }
        << QStringList { QString() } << QVariantMap();
    // One wrongly typed key spoils the whole object. Name "a" and type double are valid, yet the
    // result is the unnamed Uint32 placeholder, so the key check comes before any property is
    // taken over.
    QTest::newRow("min as text")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"min\": \"1\"}]")
        << QStringList { QStringLiteral("Incorrect value type - key:type:expected min:String:Double") }
        << QStringList { QString() } << QVariantMap { { QStringLiteral("type"), int(FactMetaData::Uint32) } };
    // No conversion from number to flag takes place: 1 is refused, not read as true.
    QTest::newRow("control as number")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"control\": 1}]")
        << QStringList { QStringLiteral("Incorrect value type - key:type:expected control:Double:Bool") }
        << QStringList { QString() } << QVariantMap();
    // A null number passes the key check; the conversion then reports it.
    QTest::newRow("min null")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"min\": null}]")
        << QStringList { QStringLiteral("Invalid min value, name: a type: 9 value:  error: Invalid number") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("min"), std::numeric_limits<double>::lowest() } };
    // Type names are matched without regard to case. The row also fixes the state of a fact with
    // nothing but name and type: no default and 0 decimal places.
    QTest::newRow("DOUBLE") << QByteArray("[{\"name\": \"a\", \"type\": \"DOUBLE\"}]") << QStringList()
                            << QStringList { QStringLiteral("a") }
                            << QVariantMap { { QStringLiteral("type"), int(FactMetaData::Double) },
                                   { QStringLiteral("default"), QVariant() }, { QStringLiteral("decimalPlaces"), 0 } };
    // The type is a text, so the key check passes and the name lookup is what fails. The outcome
    // is the same unnamed placeholder.
    QTest::newRow("decimal") << QByteArray("[{\"name\": \"a\", \"type\": \"decimal\"}]")
                             << QStringList { QStringLiteral("Unknown type decimal") } << QStringList { QString() }
                             << QVariantMap { { QStringLiteral("type"), int(FactMetaData::Uint32) } };
    // With 2 labels against 3 values no pairing can be relied on, so both lists are emptied. The
    // fact itself stays under its name.
    QTest::newRow("count mismatch")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"enumStrings\": \"a,b\", \"enumValues\": \"1,2,3\"}]")
        << QStringList { QStringLiteral("enum strings/values count mismatch in a strings:values 2:3") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("enumStrings"), QStringList() }, { QStringLiteral("enumValues"), QVariantList() } };
    // Splitting "a,,b" has to skip the empty piece: that leaves 2 labels for the 2 values. Were it
    // kept, the counts would be 3:2 and both lists would be lost as in the row above.
    QTest::newRow("empty labels dropped")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"enumStrings\": \"a,,b\", \"enumValues\": \"1,2\"}]")
        << QStringList() << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("enumStrings"), QStringList { QStringLiteral("a"), QStringLiteral("b") } },
               { QStringLiteral("enumValues"), QVariantList { QVariant(uint(1)), QVariant(uint(2)) } } };
    // 300 does not fit 0 to 255 and is dropped together with its label "b". Removing just the
    // value would shift the pairing of labels and values that follow.
    QTest::newRow("enum value beyond the type")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"enumStrings\": \"a,b\", \"enumValues\": \"1,300\"}]")
        << QStringList { QStringLiteral("Invalid enum value, name: a type: 0 value: 300 error: Value must be within 0 and 255") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("enumStrings"), QStringList { QStringLiteral("a") } },
               { QStringLiteral("enumValues"), QVariantList { QVariant(uint(1)) } } };
    // Arrays are accepted in place of comma-separated texts, and their elements may mix numbers
    // and texts: the text "2" becomes the double 2.0.
    QTest::newRow("enumeration arrays")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"enumStrings\": [\"x\", \"y\"], \"enumValues\": [1.25, \"2\"]}]")
        << QStringList() << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("enumStrings"), QStringList { QStringLiteral("x"), QStringLiteral("y") } },
               { QStringLiteral("enumValues"), QVariantList { QVariant(1.25), QVariant(2.0) } } };
    // The types differ as well as the descriptions, so the checks would notice if the second
    // object replaced the first or was merged into it.
    QTest::newRow("duplicate name keeps the first")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"shortDescription\": \"first\"},"
                      " {\"name\": \"a\", \"type\": \"uint8\", \"shortDescription\": \"second\"}]")
        << QStringList { QStringLiteral("Duplicate fact name: a") } << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("shortDescription"), QStringLiteral("first") },
               { QStringLiteral("type"), int(FactMetaData::Double) } };
    // Unlike a refused object, an element of another kind leaves no placeholder behind. The
    // warning identifies it by index, as it has no name.
    QTest::newRow("element not an object")
        << QByteArray("[1, {\"name\": \"a\", \"type\": \"double\"}]")
        << QStringList { QStringLiteral("JsonValue at index 0 not an object") } << QStringList { QStringLiteral("a") }
        << QVariantMap();
    // A default of 0 under a minimum of 6 is kept without a warning. If the limits were in force
    // when the default is set, it would be refused as in the next row, where the type's own range
    // applies.
    QTest::newRow("default before limits")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"min\": 6, \"max\": 48, \"defaultValue\": 0}]")
        << QStringList() << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("default"), 0.0 }, { QStringLiteral("min"), 6.0 }, { QStringLiteral("max"), 48.0 } };
    // 300 is a valid number but exceeds the uint8 maximum of 255, so the fact is left without a
    // default instead of with one cut down to 255.
    QTest::newRow("default beyond the type")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"defaultValue\": 300}]")
        << QStringList { QStringLiteral("Attempt to set default value which is outside min/max range") }
        << QStringList { QStringLiteral("a") } << QVariantMap { { QStringLiteral("default"), QVariant() } };
    // A text is allowed for the default by the key check, and the failure arises later, when it is
    // converted to the fact's type.
    QTest::newRow("default not a number")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint32\", \"defaultValue\": \"abc\"}]")
        << QStringList { QStringLiteral("Invalid default value, name: a type: 4 value: abc error: Invalid number") }
        << QStringList { QStringLiteral("a") } << QVariantMap { { QStringLiteral("default"), QVariant() } };
    // A bad increment costs the fact just that property: "b" still appears in the map. The value
    // check concerns "a", the first key.
    QTest::newRow("increment")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"increment\": 0.5}, "
                      "{\"name\": \"b\", \"type\": \"double\", \"increment\": \"abc\"}]")
        << QStringList { QStringLiteral("Invalid increment value, name: b type: 9 value: abc error: Invalid number") }
        << QStringList { QStringLiteral("a"), QStringLiteral("b") }
        << QVariantMap { { QStringLiteral("increment"), 0.5 } };
    // The two bounds are handled independently: -1 cannot be converted to an unsigned type and is
    // skipped, while 9 is still applied. The warning says "min" for the key invalid_min too.
    QTest::newRow("invalid limits")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"invalid_min\": -1, \"invalid_max\": 9}]")
        << QStringList { QStringLiteral("Invalid min value, name: a type: 0 value: -1 error: Invalid number") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("invalidMax"), QVariant(uint(9)) } };
    // The two limits fail in different ways. -1 is no valid unsigned number, so the minimum stays
    // at the type's 0; 300 converts but exceeds the type, so the maximum stays at 255. Hence two
    // different messages.
    QTest::newRow("negative min of an unsigned type is not wrapped round")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint8\", \"min\": -1, \"max\": 300}]")
        << QStringList { QStringLiteral("Invalid min value, name: a type: 0 value: -1 error: Invalid number"),
               QStringLiteral("Attempt to set max above allowable value") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("min"), QVariant(int(0)) }, { QStringLiteral("max"), QVariant(int(255)) } };
    // Cut to 32 bits, 4294967297 would turn into 1, a second copy of the first value, and
    // 4294967296 would turn into a maximum of 0. Instead the value is dropped and the maximum
    // stays at 4294967295. The order of the warnings shows that enumerations are handled before
    // the limits.
    QTest::newRow("numbers past 32 bits are refused, not wrapped round")
        << QByteArray("[{\"name\": \"a\", \"type\": \"uint32\", \"enumStrings\": \"a,b\","
                      " \"enumValues\": \"1,4294967297\", \"max\": 4294967296}]")
        << QStringList { QStringLiteral("Invalid enum value, name: a type: 4 value: 4294967297 error: Invalid number"),
               QStringLiteral("Invalid max value, name: a type: 4 value: 4294967296 error: Invalid number") }
        << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("enumValues"), QVariantList { QVariant(uint(1)) } },
               { QStringLiteral("max"), QVariant(uint(4294967295u)) } };
    // The key mobileDefaultValue is accepted without a warning but supplies no default in this
    // test, so the default is expected to be missing and not 3.
    QTest::newRow("flags, places and units")
        << QByteArray("[{\"name\": \"a\", \"type\": \"double\", \"decimalPlaces\": 2, \"control\": false,"
                      " \"fdhRebootRequired\": true, \"units\": \"pt\", \"mobileDefaultValue\": 3}]")
        << QStringList() << QStringList { QStringLiteral("a") }
        << QVariantMap { { QStringLiteral("decimalPlaces"), 2 }, { QStringLiteral("hasControl"), false },
               { QStringLiteral("fdhRebootRequired"), true }, { QStringLiteral("units"), QStringLiteral("pt") },
               { QStringLiteral("default"), QVariant() } };
}

void TestJsonLoader::factObjects()
{
    QFETCH(QByteArray, facts);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, checks);

    // Malformed JSON parses to an empty array, so the check below exposes a mistyped row before it
    // can be mistaken for a loader result.
    const QJsonArray array = QJsonDocument::fromJson(facts).array();
    QVERIFY(!array.isEmpty());
    QObject owner;
    LogCapture log;
    const QMap<QString, FactMetaData*> map = FactMetaData::metaDataMapFromArray(array, {}, &owner);
    // The whole list is compared, so an extra, missing or reordered warning fails the row.
    QCOMPARE(log.texts(QtWarningMsg), warnings);
    QCOMPARE(map.keys(), names);
    // Rejected duplicates are deleted at once; what is left belongs to the owner.
    QCOMPARE(owner.children().count(), map.count());
    // QMap::first() requires a map with at least one entry. The key comparison above ensures that,
    // since the rows all expect at least one name.
    const FactMetaData* first = map.first();
    for (auto it = checks.constBegin(); it != checks.constEnd(); ++it)
        QCOMPARE(member(first, it.key()), it.value());
}

// Defines are shared texts that enumerations refer to by a prefixed name. The lookup table is
// tested by itself first, then its use during a complete load.
void TestJsonLoader::definesFeedEnumerations()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Defines.SettingsGroup.json"));
    // The enumeration texts name defines here; "number" is a define no fact refers to.
    QVERIFY(TestFiles::write(path,
        "{\"version\": 1, \"fileType\": \"FactMetaData\","
        " \"MetaData.Defines\": {\"labels\": \"off,on\", \"values\": \"0,1\", \"number\": 5},"
        " \"MetaData.Facts\": [{\"name\": \"a\", \"type\": \"uint8\","
        " \"enumStrings\": \"MetaData.Defines.labels\", \"enumValues\": \"MetaData.Defines.values\"}]}"));

    // Keys gain the prefix "MetaData.Defines.", so "labels" is found as "MetaData.Defines.labels".
    // The number 5 is not a text; its key is still entered, with an empty value.
    QMap<QString, QString> defines;
    FactMetaData::loadDefines(QJsonObject { { QStringLiteral("labels"), QStringLiteral("off,on") },
                                  { QStringLiteral("number"), 5 } },
        defines);
    QCOMPARE(defines, (QMap<QString, QString> { { QStringLiteral("MetaData.Defines.labels"), QStringLiteral("off,on") },
                          { QStringLiteral("MetaData.Defines.number"), QString() } }));

    QObject owner;
    LogCapture log;
    const QMap<QString, FactMetaData*> map = FactMetaData::metaDataMapFromFile(path, &owner);
    // The numeric define must not cause a message, as nothing uses it.
    QCOMPARE(log.texts(), QStringList());
    // The reference is replaced before the text is split at commas, so "off,on" yields two labels
    // and "0,1" the two values to match.
    QCOMPARE(map.value(QStringLiteral("a"))->enumStrings(), QStringList({ QStringLiteral("off"), QStringLiteral("on") }));
    QCOMPARE(map.value(QStringLiteral("a"))->enumValues(), QVariantList({ QVariant(uint(0)), QVariant(uint(1)) }));
}

void TestJsonLoader::jsonTypeName_data()
{
    // Stored as int so that the last row can pass 42, which is not one of the named QJsonValue
    // types.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("null") << int(QJsonValue::Null) << QStringLiteral("NULL");
    QTest::newRow("bool") << int(QJsonValue::Bool) << QStringLiteral("Bool");
    QTest::newRow("number") << int(QJsonValue::Double) << QStringLiteral("Double");
    QTest::newRow("string") << int(QJsonValue::String) << QStringLiteral("String");
    QTest::newRow("array") << int(QJsonValue::Array) << QStringLiteral("Array");
    QTest::newRow("object") << int(QJsonValue::Object) << QStringLiteral("Object");
    QTest::newRow("undefined") << int(QJsonValue::Undefined) << QStringLiteral("Undefined");
    // A number outside the known types is put into the text instead of being reported as one of
    // them.
    QTest::newRow("other") << 42 << QStringLiteral("Unknown type: 42");
}

void TestJsonLoader::jsonTypeName()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(JsonHelper::jsonTypeName(QJsonValue::Type(type)), name);
}

void TestJsonLoader::checkKeys_data()
{
    // The rows are checked against the rules set up in checkKeys(): "a" is a required text, "b" an
    // optional number.
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("all present") << QByteArray("{\"a\": \"x\", \"b\": 1}") << true << QString();
    QTest::newRow("optional absent") << QByteArray("{\"a\": \"x\"}") << true << QString();
    // Null satisfies a rule that asks for a number, but not one that asks for a text, as the next
    // row shows.
    QTest::newRow("null number") << QByteArray("{\"a\": \"x\", \"b\": null}") << true << QString();
    QTest::newRow("null text") << QByteArray("{\"a\": null}") << false
                               << QStringLiteral("Incorrect value type - key:type:expected a:NULL:String");
    QTest::newRow("required missing") << QByteArray("{\"b\": 1}") << false
                                      << QStringLiteral("The following required keys are missing: a");
    // Both keys have the wrong type, but just "a", the first rule, is reported. Missing keys, in
    // contrast, are listed together.
    QTest::newRow("first wrong type stops") << QByteArray("{\"a\": 1, \"b\": \"y\"}") << false
                                            << QStringLiteral("Incorrect value type - key:type:expected a:Double:String");
}

void TestJsonLoader::checkKeys()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, ok);
    QFETCH(QString, errorText);

    const QList<JsonHelper::KeyRule> rules = {
        { QStringLiteral("a"), QJsonValue::String, true },
        { QStringLiteral("b"), QJsonValue::Double, false },
    };
    // A marker value reveals whether the function writes to its output: on success the text must
    // be left alone, not cleared.
    QString actual = QStringLiteral("untouched");
    QCOMPARE(JsonHelper::checkKeys(QJsonDocument::fromJson(object).object(), rules, actual), ok);
    QCOMPARE(actual, ok ? QStringLiteral("untouched") : errorText);
}

void TestJsonLoader::defaultTranslateKeysRecordsDefaults_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("translateKeys");
    QTest::addColumn<QString>("arrayIdKeys");

    // With no keys of its own, metadata gets the standard list, and that list is also written back
    // into the object as one comma-separated text, along with "name" as the array id key.
    QTest::newRow("defaults") << QByteArray("{\"fileType\": \"FactMetaData\"}")
                              << QStringList { QStringLiteral("shortDescription"), QStringLiteral("longDescription"),
                                     QStringLiteral("enumStrings") }
                              << QStringLiteral("shortDescription,longDescription,enumStrings") << QStringLiteral("name");
    // Existing keys win over the defaults. Empty pieces are kept here, so "units,,x" gives three
    // entries, the middle one empty, whereas enumeration labels drop them.
    QTest::newRow("own keys") << QByteArray("{\"fileType\": \"FactMetaData\", \"translateKeys\": \"units,,x\", \"_arrayIDKeys\": \"id\"}")
                              << QStringList { QStringLiteral("units"), QString(), QStringLiteral("x") }
                              << QStringLiteral("units,,x") << QStringLiteral("id");
    // The defaults belong to the FactMetaData type. For another type the result is a list with one
    // empty entry, which is not the same as an empty list.
    QTest::newRow("other file type") << QByteArray("{\"fileType\": \"Mission\"}") << QStringList { QString() }
                                     << QString() << QString();
}

void TestJsonLoader::defaultTranslateKeysRecordsDefaults()
{
    QFETCH(QByteArray, object);
    QFETCH(QStringList, keys);
    QFETCH(QString, translateKeys);
    QFETCH(QString, arrayIdKeys);

    // Not const, because the call under test may add the defaults to the object it is given. The
    // two comparisons after it read them back.
    QJsonObject json = QJsonDocument::fromJson(object).object();
    QCOMPARE(JsonHelper::defaultTranslateKeys(json), keys);
    // A missing value also reads as an empty text through toString(), so an absent key meets the
    // empty expectation of the last row.
    QCOMPARE(json.value(QStringLiteral("translateKeys")).toString(), translateKeys);
    QCOMPARE(json.value(QStringLiteral("_arrayIDKeys")).toString(), arrayIdKeys);
}

void TestJsonLoader::externalFileHeader()
{
    QJsonObject object;
    // The written header is then fed to the checking function, so the two must agree on keys and
    // types.
    JsonHelper::writeFileHeader(object, QStringLiteral("Plan"), 3);
    QCOMPARE(object.value(QStringLiteral("groundStation")).toString(), QStringLiteral("FlightDeskHost"));
    int version = 0;
    QString errorText;
    // 1 and 3 bound the accepted versions, both included, as version 3 passes. The version found
    // is handed back through the fifth argument.
    QVERIFY(JsonHelper::checkExternalFileHeader(object, QStringLiteral("Plan"), 1, 3, version, errorText));
    QCOMPARE(version, 3);

    // With the rest of the header intact, the missing key alone must cause the failure and be the
    // only one named.
    object.remove(QStringLiteral("groundStation"));
    QVERIFY(!JsonHelper::checkExternalFileHeader(object, QStringLiteral("Plan"), 1, 3, version, errorText));
    QCOMPARE(errorText, QStringLiteral("The following required keys are missing: groundStation"));
}

void TestJsonLoader::doubleOrNaN()
{
    QVERIFY(std::isnan(JsonHelper::doubleOrNaN(QJsonValue(QJsonValue::Null))));
    QCOMPARE(JsonHelper::doubleOrNaN(QJsonValue(2.5)), 2.5);
    QJsonDocument document;
    QString errorText;
    // The parser's wording is not fixed here; it is enough that a truncated document fails and
    // leaves some text. The later successful call is judged by its result and the parsed content.
    QVERIFY(!JsonHelper::parseJsonBytes("{", document, errorText));
    QVERIFY(!errorText.isEmpty());
    QVERIFY(JsonHelper::parseJsonBytes("{\"a\": 1}", document, errorText));
    QCOMPARE(document.object().value(QStringLiteral("a")).toInt(), 1);
}

// Starts the tests with a QCoreApplication, without a GUI. The class is declared in a source file,
// so the moc output has to be included below it.
QTEST_GUILESS_MAIN(TestJsonLoader)
#include "tst_jsonloader.moc"
