/*
 * Checks how a Fact keeps a typed value, which of its change signals go out and in what order, and
 * what it does with metadata that is its own, handed in or absent. Several tests build a fact
 * around the metadata of limitedDouble, attach a SignalLog once the set-up is done and compare the
 * recorded events with an expected list. The log has to be attached after the set-up, or signals
 * from the preparation would count too. LogCapture stands beside it wherever a warning, or the
 * absence of one, is part of the expected result.
 */
#include "factsystem/fact.h"
#include "factsystem/factmetadata.h"

#include "logcapture.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records the fact's change signals in the order they arrive.
struct SignalLog
{
    // The lambdas capture this and the connections last as long as the fact, so a log must stay at
    // its address, and the fact must not change once the log is gone.
    explicit SignalLog(Fact* fact)
    {
        // Values are recorded as text, so 12 and 12.0 both read "value 12". A test that cares
        // about the stored type has to compare metaType() as well.
        QObject::connect(fact, &Fact::valueChanged, [this](const QVariant& v) { events << "value " + v.toString(); });
        QObject::connect(fact, &Fact::_containerRawValueChanged,
            [this](const QVariant& v) { events << "container " + v.toString(); });
        QObject::connect(fact, &Fact::rawValueChanged, [this](const QVariant& v) { events << "raw " + v.toString(); });
    }
    QStringList events;
};

// Gives a double limited to 6 to 48 whose default, 0, lies outside those limits. Facts built on it
// therefore start at 0, which no accepted user entry could produce. The parent owns the metadata.
FactMetaData* limitedDouble(QObject* parent)
{
    auto* metaData = new FactMetaData(FactMetaData::Double, QStringLiteral("size"), parent);
    // The default goes in before the limits: setRawDefault checks against the limits in force at
    // that moment, and 0 would be refused once the minimum is 6.
    metaData->setRawDefault(0.0);
    metaData->setRawMinimum(6.0);
    metaData->setRawMaximum(48.0);
    return metaData;
}

} // namespace

class TestFact : public QObject
{
    Q_OBJECT

private slots:
    void constructors();
    void writes_data();
    void writes();
    void sameValueTwiceSignalsOnce();
    void heldBackValueSignal();
    void setMetaDataAlwaysAnnouncesValue();
    void settingsGroupConstructorStartsAtDefault();
    void withoutMetaDataWarns_data();
    void withoutMetaDataWarns();
    void unavailableDefault();
    void assignmentCopiesStateAndMetaData();
    void limitsForQml();
};

// The parent is declared before the facts, so they are destroyed first and it never tries to
// delete an object on the stack.
void TestFact::constructors()
{
    QObject parent;
    Fact plain(&parent);
    QCOMPARE(plain.tag(), -1);
    QCOMPARE(plain.type(), FactMetaData::Int32);
    QCOMPARE(plain.rawValue(), QVariant(int(0)));
    QVERIFY(plain.metaData());
    // Metadata that a fact makes for itself is its child and goes with it; metadata handed in
    // keeps the parent it came with.
    QCOMPARE(plain.metaData()->parent(), &plain);
    QCOMPARE(plain.metaData()->type(), FactMetaData::Int32);
    QVERIFY(plain.sendValueChangedSignals());
    QVERIFY(!plain.deferredValueChange());

    Fact named(7, QStringLiteral("speed"), FactMetaData::Uint8, &parent);
    QCOMPARE(named.tag(), 7);
    QCOMPARE(named.name(), QStringLiteral("speed"));
    QCOMPARE(named.property("name").toString(), QStringLiteral("speed"));
    QCOMPARE(named.type(), FactMetaData::Uint8);
    QCOMPARE(named.metaData()->type(), FactMetaData::Uint8);
    QCOMPARE(named.metaData()->parent(), &named);

    // QML must never delete a fact it is handed.
    QCOMPARE(QQmlEngine::objectOwnership(&plain), QQmlEngine::CppOwnership);
    QCOMPARE(QQmlEngine::objectOwnership(&named), QQmlEngine::CppOwnership);
}

// Each row names the property to write, the value given, the value expected afterwards and the
// events in their order. An empty event list means that the write is dropped.
void TestFact::writes_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("text 12.5 to value") << QByteArray("value") << QVariant(QStringLiteral("12.5")) << QVariant(12.5)
                                        << QStringList { "value 12.5", "container 12.5", "raw 12.5" };
    // Text that is no number leaves the old 0 in place. The test also checks that nothing is
    // logged.
    QTest::newRow("text abc is dropped silently") << QByteArray("value") << QVariant(QStringLiteral("abc"))
                                                  << QVariant(0.0) << QStringList();
    // 100 is above the maximum of 48 and is stored all the same: writing a fact converts to its
    // type but does not apply the limits.
    QTest::newRow("beyond the limits is stored") << QByteArray("value") << QVariant(100) << QVariant(100.0)
                                                 << QStringList { "value 100", "container 100", "raw 100" };
    // Without a translator between raw and shown value, writing rawValue gives the same three
    // signals as writing value.
    QTest::newRow("raw value") << QByteArray("rawValue") << QVariant(7) << QVariant(7.0)
                               << QStringList { "value 7", "container 7", "raw 7" };
}

void TestFact::writes()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, written);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, events);

    QObject owner;
    Fact fact(QString(), limitedDouble(&owner), &owner);
    QCOMPARE(fact.rawValue(), QVariant(0.0));
    SignalLog signalLog(&fact);
    LogCapture log;
    // setProperty goes through the meta-object, as a QML binding does, so the property names and
    // their write functions are tested too.
    QVERIFY(fact.setProperty(property.constData(), written));
    QCOMPARE(fact.rawValue(), stored);
    // QVariant equality converts between number types, so an int 7 would pass for 7.0. The type
    // check proves that the write converted it to double.
    if (!events.isEmpty())
        QCOMPARE(fact.rawValue().metaType(), QMetaType::fromType<double>());
    QCOMPARE(fact.property("value"), stored);
    QCOMPARE(signalLog.events, events);
    QCOMPARE(log.texts(), QStringList());
}

// An int, a double and a text all convert to 12.0 before the comparison with the stored value, so
// the second and third writes count as no change.
void TestFact::sameValueTwiceSignalsOnce()
{
    QObject owner;
    Fact fact(QString(), limitedDouble(&owner), &owner);
    SignalLog signalLog(&fact);
    fact.setProperty("value", 12);
    fact.setProperty("value", 12.0);
    fact.setProperty("value", QStringLiteral("12"));
    QCOMPARE(signalLog.events, QStringList({ "value 12", "container 12", "raw 12" }));
}

void TestFact::heldBackValueSignal()
{
    QObject owner;
    Fact fact(QString(), limitedDouble(&owner), &owner);
    QSignalSpy flagChanged(&fact, &Fact::sendValueChangedSignalsChanged);
    fact.setSendValueChangedSignals(false);
    // Setting the flag to the value it already has must not notify again, hence one signal for two
    // calls.
    fact.setSendValueChangedSignals(false);
    QCOMPARE(flagChanged.count(), 1);
    QCOMPARE(flagChanged.at(0).at(0).toBool(), false);

    SignalLog signalLog(&fact);
    fact.setRawValue(10);
    fact.setRawValue(11);
    // Only valueChanged is held back. The container and raw signals go out at each write, so code
    // listening to those sees 10 as well as 11.
    QCOMPARE(signalLog.events, QStringList({ "container 10", "raw 10", "container 11", "raw 11" }));
    QVERIFY(fact.deferredValueChange());

    signalLog.events.clear();
    fact.sendDeferredValueChangedSignal();
    // The first call sends the value current at that time, 11, and clears the pending mark; the
    // second finds nothing to send. The 10 in between is never announced through valueChanged.
    fact.sendDeferredValueChangedSignal();
    QCOMPARE(signalLog.events, QStringList { "value 11" });
    QVERIFY(!fact.deferredValueChange());
}

void TestFact::setMetaDataAlwaysAnnouncesValue()
{
    QObject owner;
    Fact fact(0, QStringLiteral("size"), FactMetaData::Double, &owner);
    FactMetaData* metaData = limitedDouble(&owner);
    metaData->setRawDefault(12.0);
    SignalLog signalLog(&fact);

    fact.setMetaData(metaData, false);
    QCOMPARE(fact.metaData(), metaData);
    // With false the default of 12 is not applied and the value stays 0, yet valueChanged goes
    // out, because new metadata can change how the same value is shown.
    QCOMPARE(signalLog.events, QStringList { "value 0" });

    signalLog.events.clear();
    fact.setMetaData(metaData, true);
    QCOMPARE(fact.rawValue(), QVariant(12.0));
    // With true the default is written first, with the three signals of an ordinary write, and
    // then comes the announcement that setMetaData makes in either case. That is why "value 12"
    // appears twice.
    QCOMPARE(signalLog.events, QStringList({ "value 12", "container 12", "raw 12", "value 12" }));
}

void TestFact::settingsGroupConstructorStartsAtDefault()
{
    QObject owner;
    auto* metaData = new FactMetaData(FactMetaData::Uint32, QStringLiteral("count"), &owner);
    // The default is given as an int, but the fact must hold it as a uint, the type of its
    // metadata; the last check of this test depends on that.
    metaData->setRawDefault(4);
    Fact fact(QStringLiteral("group"), metaData, &owner);
    QCOMPARE(fact.name(), QStringLiteral("count"));
    QCOMPARE(fact.type(), FactMetaData::Uint32);
    QCOMPARE(fact.tag(), 0);
    QCOMPARE(fact.metaData(), metaData);
    QCOMPARE(fact.rawValue(), QVariant(uint(4)));
    QCOMPARE(fact.rawValue().metaType(), QMetaType::fromType<uint>());
}

// Getters have a fallback: value gives the raw 5 and the limits and default give an int 0. The two
// setters return nothing, so their expected result is an invalid QVariant.
void TestFact::withoutMetaDataWarns_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariant>("result");

    QTest::newRow("value") << QStringLiteral("value") << QVariant(5);
    QTest::newRow("minimum") << QStringLiteral("minimum") << QVariant(int(0));
    QTest::newRow("maximum") << QStringLiteral("maximum") << QVariant(int(0));
    QTest::newRow("defaultRawValue") << QStringLiteral("defaultRawValue") << QVariant(int(0));
    QTest::newRow("setRawValue") << QStringLiteral("setRawValue") << QVariant();
    QTest::newRow("assignValue") << QStringLiteral("assignValue") << QVariant();
}

void TestFact::withoutMetaDataWarns()
{
    QFETCH(QString, operation);
    QFETCH(QVariant, result);

    Fact source(0, QStringLiteral("orphan"), FactMetaData::Int32);
    // This write works because the source still has its own metadata; the copy made from it does
    // not.
    source.setRawValue(5);
    // A copy has no metadata of its own to take the other's into.
    Fact fact(source);
    QVERIFY(!fact.metaData());
    QCOMPARE(fact.rawValue(), QVariant(5));

    SignalLog signalLog(&fact);
    LogCapture log;
    QVariant actual;
    if (operation == QLatin1String("value"))
        actual = fact.value();
    else if (operation == QLatin1String("minimum"))
        actual = fact.minimum();
    else if (operation == QLatin1String("maximum"))
        actual = fact.maximum();
    else if (operation == QLatin1String("defaultRawValue"))
        actual = fact.defaultRawValue();
    else if (operation == QLatin1String("setRawValue"))
        fact.setRawValue(9);
    else
        fact.assignValue(9);
    QCOMPARE(actual, result);
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Meta data pointer missing orphan") });
    // A write without metadata has no type to convert to, so it is refused whole: the 5 stays and
    // no signal goes out.
    QCOMPARE(fact.rawValue(), QVariant(5));
    QCOMPARE(signalLog.events, QStringList());
}

// The fact adds a debug message to the warning that its metadata gives, and still returns an int 0
// although its type is Double.
void TestFact::unavailableDefault()
{
    Fact fact(0, QStringLiteral("plain"), FactMetaData::Double);
    LogCapture log;
    QCOMPARE(fact.defaultRawValue(), QVariant(int(0)));
    QCOMPARE(log.texts(QtDebugMsg), QStringList { QStringLiteral("Access to unavailable default value") });
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Attempt to access unavailable default value") });
}

void TestFact::assignmentCopiesStateAndMetaData()
{
    QObject owner;
    Fact source(QString(), limitedDouble(&owner), &owner);
    source.setRawValue(20);
    source.setSendValueChangedSignals(false);
    // Writing while signals are held back leaves a change pending, so the assignment below has
    // that state to copy as well as the value.
    source.setRawValue(21);

    Fact target(3, QStringLiteral("other"), FactMetaData::Uint8, &owner);
    // The pointer is kept to show that assignment fills the existing metadata object, turning it
    // from Uint8 to Double, and does not replace it.
    FactMetaData* ownMetaData = target.metaData();
    target = source;
    QCOMPARE(target.name(), QStringLiteral("size"));
    QCOMPARE(target.tag(), 0);
    QCOMPARE(target.rawValue(), QVariant(21.0));
    QCOMPARE(target.type(), FactMetaData::Double);
    QVERIFY(!target.sendValueChangedSignals());
    QVERIFY(target.deferredValueChange());
    // The other's metadata is copied into this fact's own object, not shared.
    QCOMPARE(target.metaData(), ownMetaData);
    QCOMPARE(ownMetaData->type(), FactMetaData::Double);
    QCOMPARE(ownMetaData->rawMax(), QVariant(48.0));
}

void TestFact::limitsForQml()
{
    QObject owner;
    Fact fact(QString(), limitedDouble(&owner), &owner);
    QCOMPARE(fact.property("min"), QVariant(6.0));
    QCOMPARE(fact.property("max"), QVariant(48.0));
}

QTEST_GUILESS_MAIN(TestFact)
#include "tst_fact.moc"
