/*
 * Checks how a FactGroup finds its facts and child groups by name, hands them metadata loaded from
 * JSON, and decides when their value signals go out. Adding a fact ties these together: it
 * registers the name, gives the fact the group's metadata of that name if there is one, and sets
 * whether the fact signals at once or waits for the group's timer. A rate of 0 means no timer and
 * immediate signals; a rate above 0 collects the changes until the next tick. Failed lookups and
 * refused additions show up as warnings, which LogCapture compares word for word.
 */
#include "factsystem/fact.h"
#include "factsystem/factgroup.h"
#include "factsystem/factmetadata.h"

#include "logcapture.h"
#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestFactGroup : public QObject
{
    Q_OBJECT

private slots:
    void getFact_data();
    void getFact();
    void duplicatesAreRefused();
    void namesKeepTheirOrders();
    void addFactTakesGroupMetaData();
    void metaDataFileConstructor();
    void timerBatchesValueSignals();
    void liveUpdates_data();
    void liveUpdates();
};

// An empty name in the found column stands for a null result. The warnings column must match in
// number and order, not just in content.
void TestFactGroup::getFact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("own fact") << QStringLiteral("speed") << QStringLiteral("speed") << QStringList();
    QTest::newRow("child's fact") << QStringLiteral("child.inner") << QStringLiteral("inner") << QStringList();
    // A name with two dots is refused for its depth alone: no warning about an unknown group "a"
    // follows.
    QTest::newRow("two levels") << QStringLiteral("a.b.c") << QString()
                                << QStringList { QStringLiteral("Only single level of hierarchy supported") };
    // One failed lookup through an unknown group logs the same warning twice, and the row expects
    // both.
    QTest::newRow("unknown group") << QStringLiteral("missing.x") << QString()
                                   << QStringList { QStringLiteral("Unknown FactGroup missing"),
                                          QStringLiteral("Unknown FactGroup missing") };
    QTest::newRow("unknown fact") << QStringLiteral("nope") << QString()
                                  << QStringList { QStringLiteral("Unknown Fact nope") };
    // The warning names "nope" without its prefix, because the child group does the second half of
    // the lookup and sees only its own part of the name.
    QTest::newRow("unknown fact of child") << QStringLiteral("child.nope") << QString()
                                           << QStringList { QStringLiteral("Unknown Fact nope") };
    QTest::newRow("names are case-sensitive") << QStringLiteral("Speed") << QString()
                                              << QStringList { QStringLiteral("Unknown Fact Speed") };
}

void TestFactGroup::getFact()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QFETCH(QStringList, warnings);

    FactGroup group(0);
    // Each object is declared after its parent, so it is destroyed before it. In another order the
    // parent would delete an object on the stack.
    FactGroup child(0, &group);
    Fact speed(0, QStringLiteral("speed"), FactMetaData::Double, &group);
    Fact inner(0, QStringLiteral("inner"), FactMetaData::Double, &child);
    group.addFact(&speed, QStringLiteral("speed"));
    child.addFact(&inner, QStringLiteral("inner"));
    group.addFactGroup(&child, QStringLiteral("child"));

    LogCapture log;
    Fact* result = nullptr;
    // The call goes by name through the meta-object, as from QML, so it fails if getFact stops
    // being invokable or its argument types change.
    QVERIFY(QMetaObject::invokeMethod(&group, "getFact", Q_RETURN_ARG(Fact*, result), Q_ARG(QString, name)));
    QCOMPARE(result ? result->name() : QString(), found);
    QCOMPARE(log.texts(QtWarningMsg), warnings);
    if (result)
        QCOMPARE(QQmlEngine::objectOwnership(result), QQmlEngine::CppOwnership);
}

// The first entry under a name wins: the second is refused with a warning, and neither the lookup
// nor the list of names changes.
void TestFactGroup::duplicatesAreRefused()
{
    FactGroup group(0);
    Fact first(0, QStringLiteral("a"), FactMetaData::Double);
    Fact second(0, QStringLiteral("a"), FactMetaData::Double);
    FactGroup firstGroup(0);
    FactGroup secondGroup(0);

    LogCapture log;
    group.addFact(&first, QStringLiteral("a"));
    group.addFact(&second, QStringLiteral("a"));
    group.addFactGroup(&firstGroup, QStringLiteral("g"));
    group.addFactGroup(&secondGroup, QStringLiteral("g"));
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList({ QStringLiteral("Duplicate Fact a"), QStringLiteral("Duplicate FactGroup g") }));
    QCOMPARE(group.getFact(QStringLiteral("a")), &first);
    QCOMPARE(group.getFactGroup(QStringLiteral("g")), &firstGroup);
    QCOMPARE(group.factNames(), QStringList { QStringLiteral("a") });
}

void TestFactGroup::namesKeepTheirOrders()
{
    FactGroup group(0);
    Fact zulu(0, QStringLiteral("zulu"), FactMetaData::Double);
    Fact alpha(0, QStringLiteral("alpha"), FactMetaData::Double);
    FactGroup zuluGroup(0);
    FactGroup alphaGroup(0);
    group.addFact(&zulu, QStringLiteral("zulu"));
    group.addFact(&alpha, QStringLiteral("alpha"));
    group.addFactGroup(&zuluGroup, QStringLiteral("zulu"));
    group.addFactGroup(&alphaGroup, QStringLiteral("alpha"));

    // Facts are listed in the order they were added, which a user interface can rely on, while
    // group names come out sorted. Adding zulu before alpha makes the two differ.
    QCOMPARE(group.property("factNames").toStringList(), QStringList({ QStringLiteral("zulu"), QStringLiteral("alpha") }));
    QCOMPARE(group.property("factGroupNames").toStringList(),
        QStringList({ QStringLiteral("alpha"), QStringLiteral("zulu") }));
}

void TestFactGroup::addFactTakesGroupMetaData()
{
    // The 0 leaves the group without a timer, which is why addFact below must switch the fact to
    // immediate signals.
    FactGroup group(0);
    const QJsonArray facts = QJsonDocument::fromJson(
        "[{\"name\": \"size\", \"type\": \"double\", \"min\": 6, \"max\": 48, \"defaultValue\": 10}]")
                                 .array();
    group.loadMetaDataFromArray(facts);
    // The group is the parent of the metadata it loads, so they can be found as its children and
    // live as long as it does.
    FactMetaData* metaData = group.findChild<FactMetaData*>();
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), QStringLiteral("size"));

    Fact fact(0, QStringLiteral("size"), FactMetaData::Double);
    // Switched off beforehand, so that the flag found on afterwards can only come from addFact.
    fact.setSendValueChangedSignals(false);
    QSignalSpy valueChanged(&fact, &Fact::valueChanged);
    group.addFact(&fact, QStringLiteral("size"));
    QCOMPARE(fact.metaData(), metaData);
    // A group without timer wants immediate signals; its metadata do not reset the value.
    QVERIFY(fact.sendValueChangedSignals());
    // The single signal is the announcement made when a fact receives metadata; the value itself
    // stays 0 although the new default is 10.
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(fact.rawValue(), QVariant(int(0)));

    Fact unknown(0, QStringLiteral("other"), FactMetaData::Double);
    FactMetaData* own = unknown.metaData();
    group.addFact(&unknown, QStringLiteral("other"));
    // Metadata is matched by name. A fact the group has no description for keeps the object it
    // made for itself.
    QCOMPARE(unknown.metaData(), own);
}

void TestFactGroup::metaDataFileConstructor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Group.json"));
    // Here the list of facts sits inside an object with a version and a file type, unlike the bare
    // array given to loadMetaDataFromArray.
    QVERIFY(TestFiles::write(path,
        "{\"version\": 1, \"fileType\": \"FactMetaData\", \"MetaData.Facts\": "
        "[{\"name\": \"b\", \"type\": \"uint8\"}, {\"name\": \"a\", \"type\": \"int16\"}]}"));

    LogCapture log;
    FactGroup group(0, path);
    QCOMPARE(log.texts(), QStringList());
    const QList<FactMetaData*> metaData = group.findChildren<FactMetaData*>();
    QCOMPARE(metaData.count(), 2);

    // A file that cannot be opened does not stop the construction: the group exists, has no
    // metadata and has logged one warning.
    FactGroup missing(0, dir.filePath(QStringLiteral("none.json")));
    QVERIFY(missing.findChildren<FactMetaData*>().isEmpty());
    QCOMPARE(log.texts(QtWarningMsg).count(), 1);
    QVERIFY(log.texts(QtWarningMsg).constFirst().startsWith(QStringLiteral("Internal Error: Unable to open file: '")));
}

void TestFactGroup::timerBatchesValueSignals()
{
    FactGroup group(20);
    QVERIFY(group.updateTimer().isActive());
    QCOMPARE(group.updateTimer().interval(), 20);
    Fact fact(0, QStringLiteral("speed"), FactMetaData::Double);
    group.addFact(&fact, QStringLiteral("speed"));
    QVERIFY(!fact.sendValueChangedSignals());

    QSignalSpy valueChanged(&fact, &Fact::valueChanged);
    QSignalSpy rawValueChanged(&fact, &Fact::rawValueChanged);
    // Both writes happen before the event loop runs again, so no tick can fall between them; the
    // raw signals come at once and valueChanged waits.
    fact.setRawValue(1);
    fact.setRawValue(2);
    QCOMPARE(rawValueChanged.count(), 2);
    QCOMPARE(valueChanged.count(), 0);
    // One signal per changed fact per tick, with the value current at the tick.
    QVERIFY(valueChanged.wait(2000));
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(valueChanged.at(0).at(0), QVariant(2.0));
    // 70 ms leaves time for about three more ticks of 20 ms. Since nothing has changed, none of
    // them may repeat the signal.
    QTest::qWait(70);
    QCOMPARE(valueChanged.count(), 1);
}

// The flag column is the fact's sendValueChangedSignals after the call. Live updates stop the
// timer and let facts signal at once; turning them off does the reverse.
void TestFactGroup::liveUpdates_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("timerActive");

    // Without a timer the call must do nothing: the fact's flag was set to false beforehand and is
    // still false, even though live is true.
    QTest::newRow("no timer, live on changes nothing") << 0 << true << false << false;
    QTest::newRow("timer, live on") << 50 << true << true << false;
    QTest::newRow("timer, live off") << 50 << false << false << true;
}

void TestFactGroup::liveUpdates()
{
    QFETCH(int, rate);
    QFETCH(bool, live);
    QFETCH(bool, flag);
    QFETCH(bool, timerActive);

    FactGroup group(rate);
    Fact fact(0, QStringLiteral("speed"), FactMetaData::Double);
    group.addFact(&fact, QStringLiteral("speed"));
    // The fact starts with the opposite of what the call should set, so a call without effect
    // would show in the timer rows.
    fact.setSendValueChangedSignals(!live);
    QVERIFY(QMetaObject::invokeMethod(&group, "setLiveUpdates", Q_ARG(bool, live)));
    QCOMPARE(fact.sendValueChangedSignals(), flag);
    QCOMPARE(group.updateTimer().isActive(), timerActive);
}

// No display is needed, but the application object is: the timer tests depend on its event loop.
QTEST_GUILESS_MAIN(TestFactGroup)
#include "tst_factgroup.moc"
