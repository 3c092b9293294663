/*
 * Checks the rules FactMetaData keeps for a value type: its natural limits, the narrower limits
 * and default set on it, and the conversion of texts and numbers into that type. Conversion runs
 * in two stages: first the input becomes the storage type or is refused as an invalid number,
 * then, unless only conversion is asked for, it is held against the limits. The wide tables try
 * both stages at the ends of the integer types, where a plain cast would wrap round. Expected
 * variants are often compared by type as well as by value, since QVariant treats equal numbers of
 * different types as equal. Warnings and error texts are part of the expected results and are
 * compared in full.
 */
#include "factsystem/factmetadata.h"

#include "logcapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <limits>

using VT = FactMetaData::ValueType;
// The test tables keep each cell in a QVariant, so the enum has to be known to the meta-type
// system for addColumn and QFETCH.
Q_DECLARE_METATYPE(FactMetaData::ValueType)

namespace {

// Answers every lookup and remembers the contexts asked, to see which context a text uses.
class RecordingTranslator : public QTranslator
{
public:
    // A translator with no file loaded reports itself as empty, and installTranslator then returns
    // false, which would fail the test that installs it.
    bool isEmpty() const override { return false; }
    // The source text comes back in brackets with its own %1 and %2 untouched, so the caller can
    // still fill them in. "Invalid number" becomes "[Invalid number]", which proves that the text
    // went through translation.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        contexts << QString::fromUtf8(context);
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
    // Mutable because translate is const in the base class and still has to record what it was
    // asked.
    mutable QStringList contexts;
};

// NaN equals nothing, itself included, so QCOMPARE on the variants is no use here. The type check
// keeps other kinds of variant from being converted and accepted.
bool isNaN(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<double>() && std::isnan(value.toDouble());
}

} // namespace

class TestFactMetaData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data ending first and then runs the test of the same name
    // once for each row it added.
    void typeLimits_data();
    void typeLimits();
    void valueTypeFromName_data();
    void valueTypeFromName();
    void initialState();
    void copyTakesEveryMember();
    void setRawMinimum_data();
    void setRawMinimum();
    void setRawMaximum_data();
    void setRawMaximum();
    void invalidLimitsFallBackToNaN();
    void setRawDefault_data();
    void setRawDefault();
    void unavailableDefaultWarnsAndGivesZero();
    void valueLimits();
    void convertRaw_data();
    void convertRaw();
    void integerOutsideItsRangeIsInvalidNotWrapped_data();
    void integerOutsideItsRangeIsInvalidNotWrapped();
    void convertValue_data();
    void convertValue();
    void convertAndClamp_data();
    void convertAndClamp();
    void textsUseFactMetaDataContext();
    void enumerationCountMismatchKeepsLists_data();
    void enumerationCountMismatchKeepsLists();
    void unitsAndEnumTranslators();
};

void TestFactMetaData::typeLimits_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");

    // The limits of the 8- and 16-bit types are plain ints, the unsigned ones too, whereas Uint32
    // has uint limits. The test compares these types, so the casts in this table matter.
    QTest::newRow("Uint8") << FactMetaData::Uint8 << QVariant(int(0)) << QVariant(int(255));
    QTest::newRow("Int8") << FactMetaData::Int8 << QVariant(int(-128)) << QVariant(int(127));
    QTest::newRow("Uint16") << FactMetaData::Uint16 << QVariant(int(0)) << QVariant(int(65535));
    QTest::newRow("Int16") << FactMetaData::Int16 << QVariant(int(-32768)) << QVariant(int(32767));
    QTest::newRow("Uint32") << FactMetaData::Uint32 << QVariant(uint(0)) << QVariant(uint(4294967295u));
    // The lowest int is written as a subtraction because 2147483648 by itself does not fit an int,
    // and its negation would have a wider type.
    QTest::newRow("Int32") << FactMetaData::Int32 << QVariant(int(-2147483647 - 1)) << QVariant(int(2147483647));
    QTest::newRow("Uint64") << FactMetaData::Uint64 << QVariant(quint64(0))
                            << QVariant(quint64(18446744073709551615ull));
    QTest::newRow("Int64") << FactMetaData::Int64 << QVariant(qint64(-9223372036854775807ll - 1))
                           << QVariant(qint64(9223372036854775807ll));
    QTest::newRow("Float") << FactMetaData::Float << QVariant(-3.40282347e+38f) << QVariant(3.40282347e+38f);
    QTest::newRow("Double") << FactMetaData::Double << QVariant(-1.7976931348623157e+308)
                            << QVariant(1.7976931348623157e+308);
    // An invalid QVariant stands for "no limit"; String and Custom have no natural range.
    QTest::newRow("String") << FactMetaData::String << QVariant() << QVariant();
    QTest::newRow("Bool") << FactMetaData::Bool << QVariant(int(0)) << QVariant(int(1));
    // Elapsed time is kept as a double but starts at 0, not at the lowest double.
    QTest::newRow("ElapsedSeconds") << FactMetaData::ElapsedSeconds << QVariant(0.0)
                                    << QVariant(1.7976931348623157e+308);
    QTest::newRow("Custom") << FactMetaData::Custom << QVariant() << QVariant();
}

void TestFactMetaData::typeLimits()
{
    QFETCH(VT, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);

    const FactMetaData metaData(type);
    // Types are compared first, because the value checks below would also pass for an equal number
    // of another type.
    QCOMPARE(metaData.minimumForType().metaType(), min.metaType());
    QCOMPARE(metaData.maximumForType().metaType(), max.metaType());
    QCOMPARE(metaData.minimumForType(), min);
    QCOMPARE(metaData.maximumForType(), max);
    // A fresh metadata starts at the limits of its type.
    QCOMPARE(metaData.rawMin(), min);
    QCOMPARE(metaData.rawMax(), max);
    QVERIFY(metaData.minIsTypeDefault());
    QVERIFY(metaData.maxIsTypeDefault());
}

void TestFactMetaData::valueTypeFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VT>("type");
    QTest::addColumn<bool>("notFound");

    QTest::newRow("double") << QStringLiteral("double") << FactMetaData::Double << false;
    QTest::newRow("DOUBLE") << QStringLiteral("DOUBLE") << FactMetaData::Double << false;
    QTest::newRow("uint32") << QStringLiteral("uint32") << FactMetaData::Uint32 << false;
    // Case is ignored but the whole name must match, so that a short name is not taken for a
    // longer one that resembles it.
    QTest::newRow("Uint8 is not Uint64") << QStringLiteral("UINT8") << FactMetaData::Uint8 << false;
    QTest::newRow("elapsedseconds") << QStringLiteral("elapsedseconds") << FactMetaData::ElapsedSeconds << false;
    QTest::newRow("custom") << QStringLiteral("Custom") << FactMetaData::Custom << false;
    // An unknown name still gives a usable type, Double, so a caller learns of the failure only
    // through the flag. The empty name behaves the same.
    QTest::newRow("decimal") << QStringLiteral("decimal") << FactMetaData::Double << true;
    QTest::newRow("empty") << QString() << FactMetaData::Double << true;
}

void TestFactMetaData::valueTypeFromName()
{
    QFETCH(QString, name);
    QFETCH(VT, type);
    QFETCH(bool, notFound);

    // Starts as the opposite of the expected answer, so the check fails if the function leaves the
    // flag unwritten.
    bool actualNotFound = !notFound;
    QCOMPARE(FactMetaData::valueTypeFromName(name, actualNotFound), type);
    QCOMPARE(actualNotFound, notFound);
}

void TestFactMetaData::initialState()
{
    QObject parent;
    const FactMetaData plain(&parent);
    const FactMetaData typed(FactMetaData::Uint8, &parent);
    const FactMetaData named(FactMetaData::Uint8, QStringLiteral("speed"), &parent);

    QCOMPARE(plain.type(), FactMetaData::Int32);
    QCOMPARE(plain.parent(), &parent);
    QCOMPARE(typed.type(), FactMetaData::Uint8);
    QCOMPARE(named.name(), QStringLiteral("speed"));

    // The three constructors must agree on everything in this loop; they differ in type, name and
    // the invalid limits, which are checked outside it.
    for (const FactMetaData* metaData : { &plain, &typed, &named }) {
        QCOMPARE(metaData->decimalPlaces(), -1);
        // The default reads as an int 0 whatever the type, so the value alone does not tell
        // whether one was set; defaultAvailable does.
        QCOMPARE(metaData->rawDefault(), QVariant(int(0)));
        QCOMPARE(metaData->rawDefault().metaType(), QMetaType::fromType<int>());
        QVERIFY(!metaData->defaultAvailable());
        QCOMPARE(metaData->category(), QStringLiteral("Other"));
        QCOMPARE(metaData->group(), QStringLiteral("Misc"));
        QVERIFY(metaData->enumStrings().isEmpty());
        QVERIFY(metaData->bitmaskStrings().isEmpty());
        // Until an increment is set it is NaN, which callers have to test with isnan, since a
        // comparison with == is false.
        QVERIFY(std::isnan(metaData->rawIncrement()));
        QVERIFY(metaData->hasControl());
        QVERIFY(!metaData->fdhRebootRequired());
        QVERIFY(!metaData->readOnly());
        QVERIFY(!metaData->writeOnly());
        QVERIFY(!metaData->volatileValue());
        // Until other translators are set, both directions use the same function, which hands the
        // value back unchanged, so raw and shown values are equal.
        QVERIFY(metaData->rawToValue() == &FactMetaData::identityTranslator);
        QVERIFY(metaData->valueToRaw() == &FactMetaData::identityTranslator);
    }
    // Only the constructor with a name sets the invalid limits to the type's own.
    QVERIFY(isNaN(plain.rawInvalidMin()));
    QVERIFY(isNaN(typed.rawInvalidMax()));
    QCOMPARE(named.rawInvalidMin(), QVariant(int(0)));
    QCOMPARE(named.rawInvalidMax(), QVariant(int(255)));
}

// A member added to the class but forgotten in copying shows up here only if it is given an
// unusual value in the source and checked in the loop.
void TestFactMetaData::copyTakesEveryMember()
{
    FactMetaData source(FactMetaData::Double, QStringLiteral("size"));
    source.setShortDescription(QStringLiteral("short"));
    source.setLongDescription(QStringLiteral("long"));
    source.setDecimalPlaces(2);
    source.setRawIncrement(0.5);
    source.setHasControl(false);
    source.setFdhRebootRequired(true);
    source.setRawDefault(10.0);
    source.setRawMinimum(6.0);
    source.setRawMaximum(48.0);
    source.setUnits(QStringLiteral("pt"));
    source.setEnumeration({ QStringLiteral("small") }, { QVariant(8.0) });

    QObject parent;
    const FactMetaData copy(source, &parent);
    // Starts as a Uint8 so that the assignment has to replace the type and the limits that came
    // with it, not just fill in empty members.
    FactMetaData assigned(FactMetaData::Uint8);
    assigned = source;
    // The casts give both pointers one type, which the initializer list needs: copy is const and
    // assigned is not.
    for (const FactMetaData* metaData : { static_cast<const FactMetaData*>(&copy), static_cast<const FactMetaData*>(&assigned) }) {
        QCOMPARE(metaData->type(), FactMetaData::Double);
        QCOMPARE(metaData->name(), QStringLiteral("size"));
        QCOMPARE(metaData->shortDescription(), QStringLiteral("short"));
        QCOMPARE(metaData->longDescription(), QStringLiteral("long"));
        QCOMPARE(metaData->decimalPlaces(), 2);
        QCOMPARE(metaData->rawIncrement(), 0.5);
        QVERIFY(!metaData->hasControl());
        QVERIFY(metaData->fdhRebootRequired());
        QCOMPARE(metaData->rawDefault(), QVariant(10.0));
        QVERIFY(metaData->defaultAvailable());
        QCOMPARE(metaData->rawMin(), QVariant(6.0));
        QCOMPARE(metaData->rawMax(), QVariant(48.0));
        QVERIFY(!metaData->minIsTypeDefault());
        QVERIFY(!metaData->maxIsTypeDefault());
        QCOMPARE(metaData->units(), QStringLiteral("pt"));
        QCOMPARE(metaData->valueUnits(), QStringLiteral("pt"));
        QCOMPARE(metaData->enumStrings(), QStringList { QStringLiteral("small") });
        QCOMPARE(metaData->enumValues(), QVariantList { QVariant(8.0) });
        // The source was built with a name, so its invalid limits are those of Double, not NaN,
        // and can be compared.
        QCOMPARE(metaData->rawInvalidMin(), source.rawInvalidMin());
    }
    // The parent is not copied from the source, which has none; it is the one passed to the
    // constructor.
    QCOMPARE(copy.parent(), &parent);
}

void TestFactMetaData::setRawMinimum_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("rawMin");
    QTest::addColumn<bool>("minIsTypeDefault");
    QTest::addColumn<QString>("warning");

    // A minimum below the type's own is replaced by that limit, so -1 for a Uint8 ends as 0 and
    // still counts as the type default. The warning prints the type as its enum number, here 0.
    QTest::newRow("Uint8 -1 is below the type")
        << FactMetaData::Uint8 << QVariant(-1) << QVariant(int(0)) << true
        << QStringLiteral("Attempt to set min below allowable value for fact: f, value attempted: -1, type: 0, "
                          "min for type: 0");
    QTest::newRow("Int8 -129 is below the type")
        << FactMetaData::Int8 << QVariant(-129) << QVariant(int(-128)) << true
        << QStringLiteral("Attempt to set min below allowable value for fact: f, value attempted: -129, type: 1, "
                          "min for type: -128");
    // The value is given as a double and the fallback must still be a uint 0, the type of the
    // Uint32 limits.
    QTest::newRow("Uint32 -1.0 is below the type")
        << FactMetaData::Uint32 << QVariant(-1.0) << QVariant(uint(0)) << true
        << QStringLiteral("Attempt to set min below allowable value for fact: f, value attempted: -1, type: 4, "
                          "min for type: 0");
    QTest::newRow("Uint8 5") << FactMetaData::Uint8 << QVariant(5) << QVariant(5) << false << QString();
    QTest::newRow("Double 6") << FactMetaData::Double << QVariant(6.0) << QVariant(6.0) << false << QString();
    // The natural minimum of ElapsedSeconds is 0, yet -5 is stored as given, without a warning.
    QTest::newRow("ElapsedSeconds -5 is not checked")
        << FactMetaData::ElapsedSeconds << QVariant(-5.0) << QVariant(-5.0) << false << QString();
    QTest::newRow("String takes anything")
        << FactMetaData::String << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("a")) << false << QString();
}

void TestFactMetaData::setRawMinimum()
{
    QFETCH(VT, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, rawMin);
    QFETCH(bool, minIsTypeDefault);
    QFETCH(QString, warning);

    // The name is set because the warning about a minimum quotes it.
    FactMetaData metaData(type, QStringLiteral("f"));
    QSignalSpy minChanged(&metaData, &FactMetaData::minChanged);
    LogCapture log;
    metaData.setRawMinimum(value);
    QCOMPARE(metaData.rawMin(), rawMin);
    QCOMPARE(metaData.rawMin().metaType(), rawMin.metaType());
    QCOMPARE(metaData.minIsTypeDefault(), minIsTypeDefault);
    QCOMPARE(log.texts(QtWarningMsg), warning.isEmpty() ? QStringList() : QStringList { warning });
    // The signal goes out once in each row, refused values included, since a refusal also writes a
    // limit, namely the type's own.
    QCOMPARE(minChanged.count(), 1);
}

// Mirrors the minimum: 300 for a Uint8 ends as 255 with a warning. The text for a maximum is fixed
// and names neither fact nor value, so a flag is enough in this table.
void TestFactMetaData::setRawMaximum_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("rawMax");
    QTest::addColumn<bool>("maxIsTypeDefault");
    QTest::addColumn<bool>("warns");

    QTest::newRow("Uint8 300") << FactMetaData::Uint8 << QVariant(300) << QVariant(int(255)) << true << true;
    QTest::newRow("Int16 32768") << FactMetaData::Int16 << QVariant(32768) << QVariant(int(32767)) << true << true;
    QTest::newRow("Uint8 200") << FactMetaData::Uint8 << QVariant(200) << QVariant(200) << false << false;
    QTest::newRow("Double 48") << FactMetaData::Double << QVariant(48.0) << QVariant(48.0) << false << false;
    // Bool has a natural maximum of 1, but a maximum set on it is not checked against that, so 7
    // stays.
    QTest::newRow("Bool 7 is not checked") << FactMetaData::Bool << QVariant(7) << QVariant(7) << false << false;
}

void TestFactMetaData::setRawMaximum()
{
    QFETCH(VT, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, rawMax);
    QFETCH(bool, maxIsTypeDefault);
    QFETCH(bool, warns);

    FactMetaData metaData(type, QStringLiteral("f"));
    QSignalSpy maxChanged(&metaData, &FactMetaData::maxChanged);
    LogCapture log;
    metaData.setRawMaximum(value);
    QCOMPARE(metaData.rawMax(), rawMax);
    QCOMPARE(metaData.maxIsTypeDefault(), maxIsTypeDefault);
    QCOMPARE(log.texts(QtWarningMsg),
        warns ? QStringList { QStringLiteral("Attempt to set max above allowable value") } : QStringList());
    QCOMPARE(maxChanged.count(), 1);
}

void TestFactMetaData::invalidLimitsFallBackToNaN()
{
    FactMetaData metaData(FactMetaData::Uint8, QStringLiteral("f"));
    QSignalSpy invalidMinChanged(&metaData, &FactMetaData::invalidMinChanged);
    QSignalSpy invalidMaxChanged(&metaData, &FactMetaData::invalidMaxChanged);
    LogCapture log;

    metaData.setRawInvalidMinimum(3);
    metaData.setRawInvalidMaximum(250);
    QCOMPARE(metaData.rawInvalidMin(), QVariant(3));
    QCOMPARE(metaData.rawInvalidMax(), QVariant(250));
    QVERIFY(log.texts().isEmpty());

    // Both values lie one step outside Uint8. Unlike the real limits, the invalid ones do not fall
    // back to the type's limits but to NaN, which no number reaches in a comparison.
    metaData.setRawInvalidMinimum(-1);
    metaData.setRawInvalidMaximum(256);
    QVERIFY(isNaN(metaData.rawInvalidMin()));
    QVERIFY(isNaN(metaData.rawInvalidMax()));
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList({ QStringLiteral("Attempt to set min below allowable value for fact: f, value attempted: -1, "
                                     "type: 0, min for type: 0"),
            QStringLiteral("Attempt to set max above allowable value") }));
    // One signal for the accepted value and one for the refused value on each side.
    QCOMPARE(invalidMinChanged.count(), 2);
    QCOMPARE(invalidMaxChanged.count(), 2);
    // The real limits are not touched by the invalid ones.
    QCOMPARE(metaData.rawMin(), QVariant(int(0)));
    QCOMPARE(metaData.rawMax(), QVariant(int(255)));
}

// An invalid variant in the min column leaves the minimum at the type's own limit. The row with 6
// as both minimum and default shows that the limit itself is allowed.
void TestFactMetaData::setRawDefault_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Double 0 within type limits") << FactMetaData::Double << QVariant() << QVariant(0.0) << true;
    QTest::newRow("Double 0 below min 6") << FactMetaData::Double << QVariant(6.0) << QVariant(0.0) << false;
    QTest::newRow("Double 6 at min 6") << FactMetaData::Double << QVariant(6.0) << QVariant(6.0) << true;
    QTest::newRow("Uint8 300 above type") << FactMetaData::Uint8 << QVariant() << QVariant(300) << false;
    // The text NULL is let through although it is no number and the minimum is 10, and it is kept
    // as text, not converted to the type.
    QTest::newRow("Uint8 NULL text") << FactMetaData::Uint8 << QVariant(10) << QVariant(QStringLiteral("NULL")) << true;
    QTest::newRow("String anything") << FactMetaData::String << QVariant() << QVariant(QStringLiteral("x")) << true;
}

void TestFactMetaData::setRawDefault()
{
    QFETCH(VT, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);

    FactMetaData metaData(type);
    if (min.isValid())
        metaData.setRawMinimum(min);
    // The capture starts after the minimum is set, so only messages about the default are counted.
    LogCapture log;
    metaData.setRawDefault(value);
    QCOMPARE(metaData.defaultAvailable(), accepted);
    // A refused default leaves the initial int 0, not the refused value and not the nearest limit.
    QCOMPARE(metaData.rawDefault(), accepted ? value : QVariant(int(0)));
    QCOMPARE(log.texts(QtWarningMsg),
        accepted ? QStringList()
                 : QStringList { QStringLiteral("Attempt to set default value which is outside min/max range") });
}

void TestFactMetaData::unavailableDefaultWarnsAndGivesZero()
{
    FactMetaData metaData(FactMetaData::Double);
    // The default is accepted under the limits of the type; raising the minimum to 6 afterwards
    // does not check it again. Loading code can use this order to get a default outside the range.
    metaData.setRawDefault(0.0);
    metaData.setRawMinimum(6.0);
    {
        // The block ends this capture before the next one starts, so each sees only its own
        // messages.
        LogCapture log;
        // A later default outside the new limits leaves the earlier one in place.
        metaData.setRawDefault(1.0);
        QCOMPARE(metaData.defaultRawValue(), QVariant(0.0));
        QCOMPARE(log.texts(), QStringList { QStringLiteral("Attempt to set default value which is outside min/max range") });
    }

    const FactMetaData fresh(FactMetaData::Double);
    LogCapture log;
    // Reading an unset default warns but still returns something: an int 0, although the type is
    // Double. Code that needs the type must convert it or ask defaultAvailable first.
    const QVariant value = fresh.defaultRawValue();
    QCOMPARE(value, QVariant(int(0)));
    QCOMPARE(value.metaType(), QMetaType::fromType<int>());
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Attempt to access unavailable default value") });
}

void TestFactMetaData::valueLimits()
{
    const FactMetaData uint32(FactMetaData::Uint32);
    // The limits for display are doubles whatever the type. 4294967295 fits a double exactly, so
    // nothing is lost for Uint32.
    QCOMPARE(uint32.valueMinimum(), QVariant(0.0));
    QCOMPARE(uint32.valueMaximum(), QVariant(4294967295.0));
    QCOMPARE(uint32.valueMinimum().metaType(), QMetaType::fromType<double>());

    // Limits given the wrong way round still give the smaller as minimum.
    FactMetaData reversed(FactMetaData::Double);
    // The setters compare a limit with the type, not with the other limit, so 48 as minimum and 6
    // as maximum are both stored. The ordering is done when the limits are read for display.
    reversed.setRawMinimum(48.0);
    reversed.setRawMaximum(6.0);
    QCOMPARE(reversed.valueMinimum(), QVariant(6.0));
    QCOMPARE(reversed.valueMaximum(), QVariant(48.0));
}

// An invalid variant for min or max leaves the type's own limit in force. The typed column is
// checked on failure too, because convertRaw fills its output in both cases.
void TestFactMetaData::convertRaw_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<bool>("convertOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("errorText");

    const QVariant six(6.0);
    const QVariant fortyEight(48.0);
    const QVariant none;
    QTest::newRow("Double 12 in range") << FactMetaData::Double << six << fortyEight << QVariant(QStringLiteral("12"))
                                        << false << true << QVariant(12.0) << QString();
    // A value outside the limits is reported as an error but is still handed back converted, here
    // as 50.0, so the caller can use it if it wishes.
    QTest::newRow("Double 50 out of range") << FactMetaData::Double << six << fortyEight << QVariant(QStringLiteral("50"))
                                            << false << false << QVariant(50.0)
                                            << QStringLiteral("Value must be within 6 and 48");
    // Input that is not a number gives a zero of the storage type, and its error text differs from
    // the one for the range.
    QTest::newRow("Double abc") << FactMetaData::Double << six << fortyEight << QVariant(QStringLiteral("abc")) << false
                                << false << QVariant(0.0) << QStringLiteral("Invalid number");
    // The same input as the row out of range, but with only conversion asked for: the limits are
    // skipped, the call succeeds and there is no error text.
    QTest::newRow("Double 50 convert only") << FactMetaData::Double << six << fortyEight
                                            << QVariant(QStringLiteral("50")) << true << true << QVariant(50.0) << QString();
    QTest::newRow("Double abc convert only") << FactMetaData::Double << six << fortyEight
                                             << QVariant(QStringLiteral("abc")) << true << false << QVariant(0.0)
                                             << QStringLiteral("Invalid number");
    QTest::newRow("Uint32 4") << FactMetaData::Uint32 << none << none << QVariant(QStringLiteral("4")) << false << true
                              << QVariant(uint(4)) << QString();
    QTest::newRow("Uint32 -1") << FactMetaData::Uint32 << none << none << QVariant(QStringLiteral("-1")) << false
                               << false << QVariant(uint(0)) << QStringLiteral("Invalid number");
    // A cast would turn -1 into 4294967295, which lies within the limits of Uint32 and would pass
    // as valid; so the sign has to be caught before the conversion.
    QTest::newRow("Uint32 number -1 is not wrapped round")
        << FactMetaData::Uint32 << none << none << QVariant(-1) << true << false << QVariant(uint(0))
        << QStringLiteral("Invalid number");
    QTest::newRow("Uint64 number -2.5 is not wrapped round")
        << FactMetaData::Uint64 << none << none << QVariant(-2.5) << true << false << QVariant(quint64(0))
        << QStringLiteral("Invalid number");
    // A Uint8 is held as a uint, so 300 survives the conversion and the range check can report it
    // with the real limits.
    QTest::newRow("Uint8 300 beyond type") << FactMetaData::Uint8 << none << none << QVariant(QStringLiteral("300"))
                                           << false << false << QVariant(uint(300))
                                           << QStringLiteral("Value must be within 0 and 255");
    QTest::newRow("Int16 below limit") << FactMetaData::Int16 << QVariant(-5) << QVariant(5) << QVariant(-6) << false
                                       << false << QVariant(int(-6)) << QStringLiteral("Value must be within -5 and 5");
    QTest::newRow("Int64 in range") << FactMetaData::Int64 << none << none << QVariant(QStringLiteral("-9000000000"))
                                    << false << true << QVariant(qint64(-9000000000ll)) << QString();
    QTest::newRow("Uint64 text") << FactMetaData::Uint64 << none << none << QVariant(QStringLiteral("18446744073709551615"))
                                 << false << true << QVariant(quint64(18446744073709551615ull)) << QString();
    // The int 3 becomes a float before it is compared with the limits of 0.5 and 2.5, and it is
    // handed back as 3.0f.
    QTest::newRow("Float above limit") << FactMetaData::Float << QVariant(0.5f) << QVariant(2.5f) << QVariant(3) << false
                                       << false << QVariant(3.0f) << QStringLiteral("Value must be within 0.5 and 2.5");
    // -1 lies below the set minimum of 10 and is still accepted: for this type the limits are not
    // consulted in conversion.
    QTest::newRow("ElapsedSeconds never out of range")
        << FactMetaData::ElapsedSeconds << QVariant(10.0) << QVariant(20.0) << QVariant(-1.0) << false << true
        << QVariant(-1.0) << QString();
    QTest::newRow("String") << FactMetaData::String << none << none << QVariant(12) << false << true
                            << QVariant(QStringLiteral("12")) << QString();
    // Follows QVariant's rule for texts: any text is true except an empty one, "0" and "false" in
    // any case. No text is therefore an invalid bool.
    QTest::newRow("Bool from text") << FactMetaData::Bool << none << none << QVariant(QStringLiteral("abc")) << false
                                    << true << QVariant(true) << QString();
    QTest::newRow("Custom") << FactMetaData::Custom << none << none << QVariant(QStringLiteral("ab")) << false << true
                            << QVariant(QByteArray("ab")) << QString();
}

void TestFactMetaData::convertRaw()
{
    QFETCH(VT, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(QVariant, raw);
    QFETCH(bool, convertOnly);
    QFETCH(bool, ok);
    QFETCH(QVariant, typed);
    QFETCH(QString, errorText);

    FactMetaData metaData(type);
    if (min.isValid())
        metaData.setRawMinimum(min);
    if (max.isValid())
        metaData.setRawMaximum(max);
    QVariant actual;
    // Starts with an old text, so a successful conversion passes only if it clears the error
    // itself.
    QString actualError = QStringLiteral("left over");
    QCOMPARE(metaData.convertRaw(raw, convertOnly, actual, actualError), ok);
    QCOMPARE(actual, typed);
    QCOMPARE(actual.metaType(), typed.metaType());
    QCOMPARE(actualError, errorText);
}

void TestFactMetaData::integerOutsideItsRangeIsInvalidNotWrapped_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("errorText");

    // The array is indexed by the enum value, so its order must follow that of ValueType; a type
    // put between these would mislabel the rows.
    static const char* const names[] = { "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64" };
    // Adds one row. The name ends with the type of the raw value, which keeps the double and the
    // text for the same end apart, as in "Uint8 max, double" and "Uint8 max, QString".
    const auto row = [](VT type, const char* end, const QVariant& raw, const QVariant& typed, const QString& error) {
        QTest::addRow("%s %s, %s", names[type], end, raw.typeName()) << type << raw << typed << error;
    };
    // The same end as a double and as a text.
    const auto both = [&row](VT type, const char* end, double number, const char* text, const QVariant& typed,
                          const QString& error) {
        // Numbers and texts take different paths to an integer, the one by range and rounding, the
        // other by parsing, so each end is tried on both.
        row(type, end, QVariant(number), typed, error);
        row(type, end, QVariant(QString::fromLatin1(text)), typed, error);
    };
    const QString invalid = QStringLiteral("Invalid number");
    const QVariant uintZero(uint(0));
    const QVariant intZero(int(0));

    // The 8- and 16-bit types are held in 32 bits: past their own limits the range check speaks,
    // past 32 bits (or below 0 for an unsigned type) the number is invalid.
    both(FactMetaData::Uint8, "min - 1", -1.0, "-1", uintZero, invalid);
    both(FactMetaData::Uint8, "min", 0.0, "0", QVariant(uint(0)), QString());
    both(FactMetaData::Uint8, "max", 255.0, "255", QVariant(uint(255)), QString());
    // 256 cut down to 8 bits would be 0 and look valid. Held as a uint it stays 256, and the range
    // check refuses it.
    both(FactMetaData::Uint8, "max + 1", 256.0, "256", QVariant(uint(256)),
        QStringLiteral("Value must be within 0 and 255"));
    // 4294967296 is 2 to the power of 32 and would wrap to 0, a valid Uint8. The expected zero is
    // the same number, so the error text is what tells refusal from wrapping.
    both(FactMetaData::Uint8, "beyond 32 bits", 4294967296.0, "4294967296", uintZero, invalid);
    // -129 fits the int that holds an Int8, so it comes back unchanged with the range text, unlike
    // -1 for a Uint8, whose unsigned storage cannot hold it.
    both(FactMetaData::Int8, "min - 1", -129.0, "-129", QVariant(int(-129)),
        QStringLiteral("Value must be within -128 and 127"));
    both(FactMetaData::Int8, "min", -128.0, "-128", QVariant(int(-128)), QString());
    both(FactMetaData::Int8, "max", 127.0, "127", QVariant(int(127)), QString());
    both(FactMetaData::Int8, "max + 1", 128.0, "128", QVariant(int(128)),
        QStringLiteral("Value must be within -128 and 127"));
    both(FactMetaData::Int8, "below 32 bits", -2147483649.0, "-2147483649", intZero, invalid);
    both(FactMetaData::Int8, "beyond 32 bits", 2147483648.0, "2147483648", intZero, invalid);
    both(FactMetaData::Uint16, "min - 1", -1.0, "-1", uintZero, invalid);
    both(FactMetaData::Uint16, "min", 0.0, "0", QVariant(uint(0)), QString());
    both(FactMetaData::Uint16, "max", 65535.0, "65535", QVariant(uint(65535)), QString());
    both(FactMetaData::Uint16, "max + 1", 65536.0, "65536", QVariant(uint(65536)),
        QStringLiteral("Value must be within 0 and 65535"));
    both(FactMetaData::Uint16, "beyond 32 bits", 4294967296.0, "4294967296", uintZero, invalid);
    both(FactMetaData::Int16, "min - 1", -32769.0, "-32769", QVariant(int(-32769)),
        QStringLiteral("Value must be within -32768 and 32767"));
    both(FactMetaData::Int16, "min", -32768.0, "-32768", QVariant(int(-32768)), QString());
    both(FactMetaData::Int16, "max", 32767.0, "32767", QVariant(int(32767)), QString());
    both(FactMetaData::Int16, "max + 1", 32768.0, "32768", QVariant(int(32768)),
        QStringLiteral("Value must be within -32768 and 32767"));
    both(FactMetaData::Int16, "below 32 bits", -2147483649.0, "-2147483649", intZero, invalid);
    both(FactMetaData::Int16, "beyond 32 bits", 2147483648.0, "2147483648", intZero, invalid);

    // For the 32-bit types the storage is as wide as the type, so one step past either end is
    // already an invalid number and the type's own range text cannot appear.
    both(FactMetaData::Uint32, "min - 1", -1.0, "-1", uintZero, invalid);
    both(FactMetaData::Uint32, "min", 0.0, "0", QVariant(uint(0)), QString());
    both(FactMetaData::Uint32, "max", 4294967295.0, "4294967295", QVariant(uint(4294967295u)), QString());
    both(FactMetaData::Uint32, "max + 1", 4294967296.0, "4294967296", uintZero, invalid);
    // A JSON file's whole numbers arrive as 64-bit integers; a double is rounded, and must not round past the end.
    row(FactMetaData::Uint32, "max + 1", QVariant(qlonglong(4294967296ll)), uintZero, invalid);
    // 4294967295.4 rounds down to the maximum and is valid; 4294967295.5 rounds up to 4294967296
    // and is not. The bound therefore has to be checked on the rounded number.
    row(FactMetaData::Uint32, "max + 0.4", QVariant(4294967295.4), QVariant(uint(4294967295u)), QString());
    row(FactMetaData::Uint32, "max + 0.5", QVariant(4294967295.5), uintZero, invalid);
    // NaN compares false with both ends, so a check written as "below min or above max" would let
    // it through.
    row(FactMetaData::Uint32, "not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), uintZero, invalid);
    both(FactMetaData::Int32, "min - 1", -2147483649.0, "-2147483649", intZero, invalid);
    both(FactMetaData::Int32, "min", -2147483648.0, "-2147483648", QVariant(int(-2147483647 - 1)), QString());
    both(FactMetaData::Int32, "max", 2147483647.0, "2147483647", QVariant(int(2147483647)), QString());
    both(FactMetaData::Int32, "max + 1", 2147483648.0, "2147483648", intZero, invalid);
    // The bits of this uint read as an int give -2147483648, a valid Int32, so an unsigned source
    // needs its own check against the maximum.
    row(FactMetaData::Int32, "max + 1", QVariant(uint(2147483648u)), intZero, invalid);

    // A double holds neither 64-bit maximum: its own nearest ends below them stand in, and 2^63 and 2^64
    // are exact.
    const QVariant uint64Zero(quint64(0));
    const QVariant int64Zero(qint64(0));
    both(FactMetaData::Uint64, "min - 1", -1.0, "-1", uint64Zero, invalid);
    // As an integer, -1 would wrap to 18446744073709551615, exactly the Uint64 maximum, and so
    // would pass a range check made afterwards.
    row(FactMetaData::Uint64, "min - 1", QVariant(qlonglong(-1)), uint64Zero, invalid);
    both(FactMetaData::Uint64, "min", 0.0, "0", QVariant(quint64(0)), QString());
    // The text must be parsed as an integer. By way of a double it would be rounded to 2^64 and
    // refused.
    row(FactMetaData::Uint64, "max", QVariant(QStringLiteral("18446744073709551615")),
        QVariant(quint64(18446744073709551615ull)), QString());
    // This is 2^64 - 2048, the largest double below 2^64, since doubles of that size lie 2048
    // apart.
    row(FactMetaData::Uint64, "max", QVariant(18446744073709549568.0), QVariant(quint64(18446744073709549568ull)),
        QString());
    both(FactMetaData::Uint64, "max + 1", 18446744073709551616.0, "18446744073709551616", uint64Zero, invalid);
    // The text is one below the minimum, but no double lies that near: the next one under -2^63 is
    // 2048 lower, so the two inputs differ.
    both(FactMetaData::Int64, "min - 1", -9223372036854777856.0, "-9223372036854775809", int64Zero, invalid);
    // -2^63 is a power of two and exact as a double, so the minimum, unlike the maximum, can be
    // tried in both forms.
    both(FactMetaData::Int64, "min", -9223372036854775808.0, "-9223372036854775808",
        QVariant(std::numeric_limits<qint64>::min()), QString());
    row(FactMetaData::Int64, "max", QVariant(QStringLiteral("9223372036854775807")),
        QVariant(std::numeric_limits<qint64>::max()), QString());
    // 2^63 - 1024, the largest double below 2^63, where the spacing is 1024.
    row(FactMetaData::Int64, "max", QVariant(9223372036854774784.0), QVariant(qint64(9223372036854774784ll)), QString());
    both(FactMetaData::Int64, "max + 1", 9223372036854775808.0, "9223372036854775808", int64Zero, invalid);
    // 2^63 in an unsigned variant would turn into the Int64 minimum if its bits were taken over as
    // signed.
    row(FactMetaData::Int64, "max + 1", QVariant(qulonglong(9223372036854775808ull)), int64Zero, invalid);
}

void TestFactMetaData::integerOutsideItsRangeIsInvalidNotWrapped()
{
    QFETCH(VT, type);
    QFETCH(QVariant, raw);
    QFETCH(QVariant, typed);
    QFETCH(QString, errorText);

    FactMetaData metaData(type);
    QVariant actual;
    QString actualError;
    // An empty error text in the table also means that the call must succeed, so the rows need no
    // column of their own for it.
    QCOMPARE(metaData.convertRaw(raw, false, actual, actualError), errorText.isEmpty());
    QCOMPARE(actual, typed);
    QCOMPARE(actual.metaType(), typed.metaType());
    QCOMPARE(actualError, errorText);

    // Facts only convert: what lies outside the type's own limits passes, what is invalid does not.
    const bool invalid = errorText == QLatin1String("Invalid number");
    // The second call reuses the same output variables. For 256 as a Uint8 the first call fails on
    // the range and this one succeeds.
    QCOMPARE(metaData.convertRaw(raw, true, actual, actualError), !invalid);
    QCOMPARE(actual, typed);
    // After a range failure the text of the first call is still in the variable, so this also
    // proves that a successful conversion empties it.
    QCOMPARE(actualError, invalid ? errorText : QString());
}

// The limits of 6 and 48 are the same for each row and are set in the test. The texts are worded
// for a person filling in a field and differ from those of convertRaw.
void TestFactMetaData::convertValue_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("Double 12") << FactMetaData::Double << QVariant(QStringLiteral("12")) << true << QVariant(12.0)
                               << QString();
    QTest::newRow("Double 50") << FactMetaData::Double << QVariant(50) << false << QVariant(50.0)
                               << QStringLiteral("Please enter a value within the range of Minimum: 6 Maximum: 48");
    // No range is mentioned here: with no number entered, the user is asked for a value first.
    QTest::newRow("Double abc") << FactMetaData::Double << QVariant(QStringLiteral("abc")) << false << QVariant(0.0)
                                << QStringLiteral("Please enter a value");
    QTest::newRow("Uint8 60") << FactMetaData::Uint8 << QVariant(60) << false << QVariant(uint(60))
                              << QStringLiteral("Please enter a value within the range of Minimum: 6 Maximum: 48");
    // 5.5 has an exact float form, so comparing it with 5.5f does not depend on rounding.
    QTest::newRow("Float 5.5") << FactMetaData::Float << QVariant(5.5) << false << QVariant(5.5f)
                               << QStringLiteral("Please enter a value within the range of Minimum: 6 Maximum: 48");
}

void TestFactMetaData::convertValue()
{
    QFETCH(VT, type);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, typed);
    QFETCH(QString, errorText);

    FactMetaData metaData(type);
    // The limits are given as ints for each type, so they also have to compare correctly with
    // doubles, floats and uints.
    metaData.setRawMinimum(6);
    metaData.setRawMaximum(48);
    QVariant actual;
    QString actualError;
    QCOMPARE(metaData.convertValue(value, false, actual, actualError), ok);
    QCOMPARE(actual, typed);
    QCOMPARE(actualError, errorText);

    // Converting only never looks at the limits.
    const bool convertible = errorText != QStringLiteral("Please enter a value");
    QCOMPARE(metaData.convertValue(value, true, actual, actualError), convertible);
    QCOMPARE(actual, typed);
}

void TestFactMetaData::convertAndClamp_data()
{
    QTest::addColumn<VT>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("typed");

    // Clamping replaces the range error of the other conversions: 100 becomes the maximum, 48, and
    // the call succeeds.
    QTest::newRow("above max") << FactMetaData::Double << QVariant(100) << true << QVariant(48.0);
    QTest::newRow("below min") << FactMetaData::Double << QVariant(2) << true << QVariant(6.0);
    QTest::newRow("within") << FactMetaData::Double << QVariant(12) << true << QVariant(12.0);
    // The clamped value comes back as a double, as valueMaximum gives it, and not as the uint that
    // holds a Uint8. A caller that needs the storage type must convert again.
    QTest::newRow("Uint8 above max") << FactMetaData::Uint8 << QVariant(100) << true << QVariant(48.0);
    // Clamping does not rescue input that is no number: the call fails, and the 0 it hands back is
    // not raised to the minimum of 6.
    QTest::newRow("not a number") << FactMetaData::Double << QVariant(QStringLiteral("abc")) << false << QVariant(0.0);
    // Limits are set on the String as well but have no effect: the number turns into the text
    // "100" and is not cut to 48.
    QTest::newRow("String unchecked") << FactMetaData::String << QVariant(100) << true << QVariant(QStringLiteral("100"));
}

void TestFactMetaData::convertAndClamp()
{
    QFETCH(VT, type);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, typed);

    FactMetaData metaData(type);
    metaData.setRawMinimum(6);
    metaData.setRawMaximum(48);
    QVariant actual;
    QCOMPARE(metaData.convertAndClamp(value, actual), ok);
    QCOMPARE(actual, typed);
    QCOMPARE(actual.metaType(), typed.metaType());
}

void TestFactMetaData::textsUseFactMetaDataContext()
{
    RecordingTranslator translator;
    // From here on each translated text in the process passes through this object, so the recorded
    // contexts belong to the two conversions below as long as nothing else asks for a text.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    FactMetaData metaData(FactMetaData::Double);
    metaData.setRawMaximum(48.0);
    QVariant typed;
    QString errorText;
    QVERIFY(!metaData.convertRaw(QStringLiteral("50"), false, typed, errorText));
    // Only the maximum was set, so the lower end is the double type's own, printed with six
    // significant digits as -1.79769e+308.
    QCOMPARE(errorText, QStringLiteral("[Value must be within %1 and %2]")
                            .arg(QStringLiteral("-1.79769e+308"), QStringLiteral("48")));
    QVERIFY(!metaData.convertRaw(QStringLiteral("x"), false, typed, errorText));
    QCOMPARE(errorText, QStringLiteral("[Invalid number]"));
    QCoreApplication::removeTranslator(&translator);
    // Translations are looked up by context and source text. A text moved to another class or a
    // free function would get another context, and existing translations would no longer be found.
    // Each error must also be looked up just once.
    QCOMPARE(translator.contexts, QStringList({ QStringLiteral("FactMetaData"), QStringLiteral("FactMetaData") }));
}

void TestFactMetaData::enumerationCountMismatchKeepsLists_data()
{
    QTest::addColumn<bool>("bitmask");
    QTest::newRow("enumeration") << false;
    QTest::newRow("bitmask") << true;
}

// Strings and values belong together by position, so lists of different length must be refused
// whole. Keeping just one of the two new lists would pair labels with the wrong values.
void TestFactMetaData::enumerationCountMismatchKeepsLists()
{
    QFETCH(bool, bitmask);

    FactMetaData metaData(FactMetaData::Uint32);
    const QStringList first { QStringLiteral("a") };
    const QVariantList firstValues { QVariant(uint(1)) };
    // Lets enumeration and bitmask go through the same steps; the row decides which setter is
    // called.
    auto set = [&](const QStringList& strings, const QVariantList& values) {
        if (bitmask)
            metaData.setBitmask(strings, values);
        else
            metaData.setEnumeration(strings, values);
    };
    set(first, firstValues);

    // Starts after the valid lists are stored, so the one warning, with its counts of 2 strings
    // and 3 values, comes from the mismatch.
    LogCapture log;
    set({ QStringLiteral("x"), QStringLiteral("y") }, { QVariant(1), QVariant(2), QVariant(3) });
    QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("Count mismatch strings:values 2 3") });
    QCOMPARE(bitmask ? metaData.bitmaskStrings() : metaData.enumStrings(), first);
    QCOMPARE(bitmask ? metaData.bitmaskValues() : metaData.enumValues(), firstValues);
}

void TestFactMetaData::unitsAndEnumTranslators()
{
    FactMetaData metaData(FactMetaData::Uint32);
    metaData.setUnits(QStringLiteral("pt"));
    QCOMPARE(metaData.units(), QStringLiteral("pt"));
    // With no translator set, the shown unit is the raw unit.
    QCOMPARE(metaData.valueUnits(), QStringLiteral("pt"));
    metaData.setEnumeration({ QStringLiteral("a") }, { QVariant(uint(1)) });
    // Setting an enumeration must not bring in a translator of its own: 7, which is not among the
    // values, still passes through unchanged.
    QVERIFY(metaData.rawToValue() == &FactMetaData::identityTranslator);
    QCOMPARE(metaData.rawToValue()(QVariant(7)), QVariant(7));
}

// Needs no display, but installTranslator works only with an application object, which this main
// creates.
QTEST_GUILESS_MAIN(TestFactMetaData)
#include "tst_factmetadata.moc"
