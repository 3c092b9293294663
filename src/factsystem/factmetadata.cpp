/*
 * Describes what a fact's value may be (type, limits, default, enumeration, units, translators)
 * and converts incoming values accordingly. A value first passes convertToType, which refuses what
 * its type cannot be held in; convertRaw and convertValue then compare it with the raw or the
 * shown limits unless only conversion is asked for, while convertAndClamp moves it to the nearest
 * limit. The second half builds such descriptions from JSON: a file yields defines and an array,
 * and each object of the array becomes one description. Order matters there, because enumeration
 * values and the default are checked while the type's own limits still apply. Bad input is logged
 * and skipped or replaced by a fallback.
 */
#include "factsystem/factmetadata.h"

#include "factsystem/jsonhelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// The position in this table is cast to a ValueType by valueTypeFromName, so the order has to
// follow that enumeration.
const char* const kTypeNames[] = {
    "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64",
    "Float", "Double", "String", "Bool", "ElapsedSeconds", "Custom",
};

// Stands for an invalid limit that is not set; the setters of the invalid limits also go back to
// it when they refuse a value.
QVariant nanVariant()
{
    return QVariant(std::numeric_limits<double>::quiet_NaN());
}

QString trFactMetaData(const char* text)
{
    return QCoreApplication::translate("FactMetaData", text);
}

bool isUnsignedType(FactMetaData::ValueType type)
{
    return type == FactMetaData::Uint8 || type == FactMetaData::Uint16 || type == FactMetaData::Uint32
        || type == FactMetaData::Uint64;
}

bool isSignedIntegerType(FactMetaData::ValueType type)
{
    return type == FactMetaData::Int8 || type == FactMetaData::Int16 || type == FactMetaData::Int32
        || type == FactMetaData::Int64;
}

// The integers a value of this type is held in (an 8- or 16-bit type is held in 32 bits).
struct HeldRange
{
    qint64 min;
    quint64 max;
};

// Since the narrow types share the 32-bit range, 300 passes here for a Uint8 and it takes a
// comparison with the limits to refuse it. The default branch serves Int64; convertToType asks for
// integer types only.
HeldRange heldRange(FactMetaData::ValueType type)
{
    switch (type) {
    case FactMetaData::Uint8:
    case FactMetaData::Uint16:
    case FactMetaData::Uint32:
        return { 0, std::numeric_limits<quint32>::max() };
    case FactMetaData::Int8:
    case FactMetaData::Int16:
    case FactMetaData::Int32:
        return { std::numeric_limits<qint32>::min(), quint64(std::numeric_limits<qint32>::max()) };
    case FactMetaData::Uint64:
        return { 0, std::numeric_limits<quint64>::max() };
    default:
        return { std::numeric_limits<qint64>::min(), quint64(std::numeric_limits<qint64>::max()) };
    }
}

bool isFloatingPoint(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// The variant conversions wrap a number that does not fit round (4294967296 becomes 0 in 32 bits,
// texts included), so the number is checked against the range first. A value that holds no integer
// (a text such as "abc") is left to the conversion to refuse.
bool outsideHeldRange(const QVariant& value, const HeldRange& range)
{
    if (isFloatingPoint(value)) {
        // A double is rounded to the nearest integer, so it must not round past the maximum either.
        // max + 1 is a power of two, which a double holds exactly.
        const double number = value.toDouble();
        // Halving first avoids the overflow that max + 1 would have in 64 bits. For Uint32 this
        // gives 2147483648 * 2 = 4294967296, so 4294967295.4 rounds to the maximum and fits, while
        // 4294967295.5 rounds to 4294967296 and does not.
        const double aboveMax = double(range.max / 2 + 1) * 2.0;
        // Written as a negated "inside" test so that NaN, for which both comparisons are false,
        // counts as outside. The lower bound is tested before rounding, so -0.3 is outside an
        // unsigned range.
        return !(number >= double(range.min) && std::round(number) < aboveMax);
    }
    const auto signedOutside = [&range](qint64 number) {
        // The sign is tested before the cast, since -1 as a quint64 would be 18446744073709551615
        // and look too large for a signed type.
        return number < range.min || (number > 0 && quint64(number) > range.max);
    };
    bool ok = false;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return signedOutside(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong() > range.max;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Signed is tried first so that a text such as "-1" is seen as negative. Only a text that
        // fails there, such as "18446744073709551615", is read again as unsigned.
        const qint64 number = value.toLongLong(&ok);
        if (ok)
            return signedOutside(number);
        const quint64 large = value.toULongLong(&ok);
        return ok && large > range.max;
    }
    default:
        return false;
    }
}

// The caller must have checked the range with outsideHeldRange: casting a double that does not fit
// T is undefined behaviour.
template <typename T>
QVariant roundedTo(const QVariant& value)
{
    return QVariant::fromValue(T(std::round(value.toDouble())));
}

} // namespace

FactMetaData::FactMetaData(QObject* parent)
    : FactMetaData(Int32, parent)
{
}

FactMetaData::FactMetaData(ValueType type, QObject* parent)
    : QObject(parent)
    , m_type(type)
    , m_rawInvalidMax(nanVariant())
    , m_rawInvalidMin(nanVariant())
    , m_rawIncrement(std::numeric_limits<double>::quiet_NaN())
{
    // Both depend on m_type, which the initializer list has already set. String and Custom have no
    // limits and get an invalid variant.
    m_rawMax = maximumForType();
    m_rawMin = minimumForType();
}

FactMetaData::FactMetaData(ValueType type, const QString& name, QObject* parent)
    : FactMetaData(type, parent)
{
    m_name = name;
    // Unlike the constructor without a name, this one starts the invalid limits at the ends of the
    // type instead of NaN.
    m_rawInvalidMax = maximumForType();
    m_rawInvalidMin = minimumForType();
}

FactMetaData::FactMetaData(const FactMetaData& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

// Copies the description only: the QObject parent stays and no change signal is sent, so bindings
// to the limits are not told. A member added to the class has to be added here too, or copies will
// lack it.
const FactMetaData& FactMetaData::operator=(const FactMetaData& other)
{
    m_type = other.m_type;
    m_decimalPlaces = other.m_decimalPlaces;
    m_rawDefault = other.m_rawDefault;
    m_defaultAvailable = other.m_defaultAvailable;
    m_bitmaskStrings = other.m_bitmaskStrings;
    m_bitmaskValues = other.m_bitmaskValues;
    m_enumStrings = other.m_enumStrings;
    m_enumValues = other.m_enumValues;
    m_category = other.m_category;
    m_group = other.m_group;
    m_longDescription = other.m_longDescription;
    m_rawMax = other.m_rawMax;
    m_maxIsTypeDefault = other.m_maxIsTypeDefault;
    m_rawInvalidMax = other.m_rawInvalidMax;
    m_rawMin = other.m_rawMin;
    m_minIsTypeDefault = other.m_minIsTypeDefault;
    m_rawInvalidMin = other.m_rawInvalidMin;
    m_name = other.m_name;
    m_shortDescription = other.m_shortDescription;
    m_units = other.m_units;
    m_valueUnits = other.m_valueUnits;
    m_rawToValue = other.m_rawToValue;
    m_valueToRaw = other.m_valueToRaw;
    m_fdhRebootRequired = other.m_fdhRebootRequired;
    m_rawIncrement = other.m_rawIncrement;
    m_hasControl = other.m_hasControl;
    m_readOnly = other.m_readOnly;
    m_writeOnly = other.m_writeOnly;
    m_volatileValue = other.m_volatileValue;
    return *this;
}

// The 8- and 16-bit limits are given as plain int, matching a value held in 32 bits. The String
// and Custom types have no order and yield an invalid variant.
QVariant FactMetaData::minimumForType() const
{
    switch (m_type) {
    case Uint8:
    case Uint16:
        return QVariant(int(0));
    case Int8:
        return QVariant(int(-128));
    case Int16:
        return QVariant(int(-32768));
    case Uint32:
        return QVariant(uint(0));
    case Int32:
        return QVariant(std::numeric_limits<qint32>::min());
    case Uint64:
        return QVariant(quint64(0));
    case Int64:
        return QVariant(std::numeric_limits<qint64>::min());
    case Float:
        return QVariant(std::numeric_limits<float>::lowest());
    case Double:
        return QVariant(std::numeric_limits<double>::lowest());
    case Bool:
        return QVariant(int(0));
    case ElapsedSeconds:
        return QVariant(0.0);
    case String:
    case Custom:
        break;
    }
    return QVariant();
}

QVariant FactMetaData::maximumForType() const
{
    switch (m_type) {
    case Uint8:
        return QVariant(int(255));
    case Int8:
        return QVariant(int(127));
    case Uint16:
        return QVariant(int(65535));
    case Int16:
        return QVariant(int(32767));
    case Uint32:
        return QVariant(std::numeric_limits<quint32>::max());
    case Int32:
        return QVariant(std::numeric_limits<qint32>::max());
    case Uint64:
        return QVariant(std::numeric_limits<quint64>::max());
    case Int64:
        return QVariant(std::numeric_limits<qint64>::max());
    case Float:
        return QVariant(std::numeric_limits<float>::max());
    case Double:
    case ElapsedSeconds:
        return QVariant(std::numeric_limits<double>::max());
    case Bool:
        return QVariant(int(1));
    case String:
    case Custom:
        break;
    }
    return QVariant();
}

// Tells whether a comes before b in the order of this type. The types without a case of their own
// below answer false both ways, so no limit ever refuses them in the checks built on this.
bool FactMetaData::lessInType(const QVariant& a, const QVariant& b) const
{
    // Integers up to 32 bits are compared in 64 bits so that a negative or oversized value
    // is never taken for a small one by wrap-around (-1 is below the minimum of Uint8).
    switch (m_type) {
    case Uint8:
    case Uint16:
    case Uint32:
    case Int8:
    case Int16:
    case Int32:
    case Int64:
        return a.toLongLong() < b.toLongLong();
    // Values above 2^63 - 1 do not fit the signed comparison used for the other integers, so signs
    // are compared first. For -1 and 0 the signs differ and -1 is the smaller one; read as
    // unsigned it would be the largest value of all.
    case Uint64: {
        const bool aNegative = a.toDouble() < 0;
        const bool bNegative = b.toDouble() < 0;
        if (aNegative != bNegative)
            return aNegative;
        // Both are negative here, and the signed reading keeps their order.
        if (aNegative)
            return a.toLongLong() < b.toLongLong();
        return a.toULongLong() < b.toULongLong();
    }
    case Float:
        // Comparing as float drops the extra digits of a double, so 0.1 held as a double equals
        // 0.1 held as a float and a limit accepts itself.
        return a.toFloat() < b.toFloat();
    case Double:
        return a.toDouble() < b.toDouble();
    case String:
    case Bool:
    case ElapsedSeconds:
    case Custom:
        break;
    }
    return false;
}

bool FactMetaData::withinTypeMinimum(const QVariant& value) const
{
    // Asks for "not less" rather than "greater", so a value equal to the limit is accepted; the
    // three checks below work the same way.
    return !lessInType(value, minimumForType());
}

bool FactMetaData::withinTypeMaximum(const QVariant& value) const
{
    return !lessInType(maximumForType(), value);
}

bool FactMetaData::withinRawMinimum(const QVariant& value) const
{
    return !lessInType(value, m_rawMin);
}

bool FactMetaData::withinRawMaximum(const QVariant& value) const
{
    return !lessInType(m_rawMax, value);
}

void FactMetaData::warnMinBelowType(const QVariant& value) const
{
    qWarning().noquote() << QStringLiteral("Attempt to set min below allowable value for fact: ") + m_name
            + QStringLiteral(", value attempted: ") + value.toString() + QStringLiteral(", type: ")
            + QString::number(int(m_type)) + QStringLiteral(", min for type: ") + minimumForType().toString();
}

// Takes a limit the type can hold; a lower one is logged and replaced by the type's own minimum,
// so -5 for a Uint8 ends as 0. The maximum and a default already set are not compared with it. The
// signal goes out in both cases.
void FactMetaData::setRawMinimum(const QVariant& value)
{
    if (withinTypeMinimum(value)) {
        m_rawMin = value;
        m_minIsTypeDefault = false;
    } else {
        warnMinBelowType(value);
        m_rawMin = minimumForType();
    }
    emit minChanged();
}

void FactMetaData::setRawMaximum(const QVariant& value)
{
    if (withinTypeMaximum(value)) {
        m_rawMax = value;
        m_maxIsTypeDefault = false;
    } else {
        qWarning() << "Attempt to set max above allowable value";
        m_rawMax = maximumForType();
    }
    emit maxChanged();
}

// A refused value ends as NaN, that is as no invalid limit, and not as the end of the type as in
// setRawMinimum.
void FactMetaData::setRawInvalidMinimum(const QVariant& value)
{
    if (withinTypeMinimum(value)) {
        m_rawInvalidMin = value;
    } else {
        warnMinBelowType(value);
        m_rawInvalidMin = nanVariant();
    }
    emit invalidMinChanged();
}

void FactMetaData::setRawInvalidMaximum(const QVariant& value)
{
    if (withinTypeMaximum(value)) {
        m_rawInvalidMax = value;
    } else {
        qWarning() << "Attempt to set max above allowable value";
        m_rawInvalidMax = nanVariant();
    }
    emit invalidMaxChanged();
}

// Checks against the limits in force at the time of the call; later changes of the limits do not
// test the default again. A refused value leaves an earlier default, and whether there is one,
// untouched.
void FactMetaData::setRawDefault(const QVariant& value)
{
    // A String has no range to keep, and the text "NULL" is accepted as a default for any type.
    if (m_type == String || (withinRawMinimum(value) && withinRawMaximum(value))
        || value == QVariant(QStringLiteral("NULL"))) {
        m_rawDefault = value;
        m_defaultAvailable = true;
    } else {
        qWarning() << "Attempt to set default value which is outside min/max range";
    }
}

QVariant FactMetaData::defaultRawValue() const
{
    if (m_defaultAvailable)
        return m_rawDefault;
    // Callers get 0 rather than an invalid variant, which is why the warning is the only sign that
    // no default was set.
    qWarning() << "Attempt to access unavailable default value";
    return QVariant(int(0));
}

// Translates both raw limits and returns the smaller, because a translator may reverse their
// order: with one that changes the sign, raw limits 0 and 10 become 0 and -10, and -10 is the
// minimum. The result is a double whatever the type.
QVariant FactMetaData::valueMinimum() const
{
    const double min = m_rawToValue(m_rawMin).toDouble();
    const double max = m_rawToValue(m_rawMax).toDouble();
    return QVariant(max < min ? max : min);
}

QVariant FactMetaData::valueMaximum() const
{
    const double min = m_rawToValue(m_rawMin).toDouble();
    const double max = m_rawToValue(m_rawMax).toDouble();
    return QVariant(min > max ? min : max);
}

// Gives the value in the form this type is held in. Integer types are checked against their range
// first, as the conversions themselves would wrap; on failure ok is false and the result is a zero
// or whatever the failed conversion returned, so callers must look at ok before using it.
QVariant FactMetaData::convertToType(const QVariant& value, bool& ok) const
{
    // Set up front because the String, Bool and Custom cases and the rounding of doubles never
    // touch it.
    ok = true;
    if (isUnsignedType(m_type) || isSignedIntegerType(m_type)) {
        if (outsideHeldRange(value, heldRange(m_type))) {
            ok = false;
            switch (m_type) {
            case Uint64:
                return QVariant(quint64(0));
            case Int64:
                return QVariant(qint64(0));
            default:
                return isUnsignedType(m_type) ? QVariant(uint(0)) : QVariant(int(0));
            }
        }
    }
    // Within the range a double is rounded here, halves away from zero as the variant conversion
    // rounds them: that conversion reads a double through 64 signed bits, which turns one above 2^63
    // into 2^63 even for an unsigned type.
    const bool floating = isFloatingPoint(value);
    // The narrow types are converted in 32 bits on purpose: 300 stays 300 for a Uint8, where a cut
    // to 8 bits would turn it into 44 and hide it from the limit checks.
    switch (m_type) {
    case Uint8:
    case Uint16:
    case Uint32:
        return floating ? roundedTo<uint>(value) : QVariant(value.toUInt(&ok));
    case Int8:
    case Int16:
    case Int32:
        return floating ? roundedTo<int>(value) : QVariant(value.toInt(&ok));
    case Uint64:
        return floating ? roundedTo<quint64>(value) : QVariant(value.toULongLong(&ok));
    case Int64:
        return floating ? roundedTo<qint64>(value) : QVariant(value.toLongLong(&ok));
    case Float:
        return QVariant(value.toFloat(&ok));
    case Double:
    case ElapsedSeconds:
        return QVariant(value.toDouble(&ok));
    case String:
        return QVariant(value.toString());
    case Bool:
        return QVariant(value.toBool());
    case Custom:
        return QVariant(value.toByteArray());
    }
    // Reached only when m_type is none of the listed types.
    ok = false;
    return QVariant();
}

QString FactMetaData::rangeNumber(const QVariant& limit, bool forValue) const
{
    if (isUnsignedType(m_type))
        return QString::number(limit.toUInt());
    if (isSignedIntegerType(m_type))
        return QString::number(limit.toInt());
    if (forValue && m_type == Float)
        return QStringLiteral("%1").arg(double(limit.toFloat()));
    return QStringLiteral("%1").arg(limit.toDouble());
}

// Converts a raw value and, unless convertOnly is set, holds it against the raw limits. For a
// Uint8 with its default limits, 300 succeeds with convertOnly and otherwise fails with the range
// 0 to 255 in the message. The typed result is written on failure too, so only the return value
// tells whether it may be used.
bool FactMetaData::convertRaw(const QVariant& raw, bool convertOnly, QVariant& typed, QString& errorText) const
{
    // The return value depends on this text being empty, so a message left from an earlier call
    // must not survive.
    errorText.clear();
    bool ok = false;
    typed = convertToType(raw, ok);
    if (!convertOnly && ok && (lessInType(typed, m_rawMin) || lessInType(m_rawMax, typed))) {
        errorText = trFactMetaData("Value must be within %1 and %2")
                        .arg(rangeNumber(m_rawMin, false), rangeNumber(m_rawMax, false));
    }
    // The range is tested only after a successful conversion, so at most one of the two messages
    // is ever set.
    if (!ok)
        errorText += trFactMetaData("Invalid number");
    return ok && errorText.isEmpty();
}

// Works like convertRaw but for a shown value, and so compares with the translated limits. The
// result is still a shown value; valueToRaw has to be applied before it is stored as raw.
bool FactMetaData::convertValue(const QVariant& value, bool convertOnly, QVariant& typed, QString& errorText) const
{
    errorText.clear();
    bool ok = false;
    typed = convertToType(value, ok);
    if (!convertOnly && ok) {
        const QVariant min = valueMinimum();
        const QVariant max = valueMaximum();
        if (lessInType(typed, min) || lessInType(max, typed)) {
            errorText = trFactMetaData("Please enter a value within the range of Minimum: %1 Maximum: %2")
                            .arg(rangeNumber(min, true), rangeNumber(max, true));
        }
    }
    if (!ok)
        errorText += trFactMetaData("Please enter a value");
    return ok && errorText.isEmpty();
}

// Pulls a shown value into the translated limits instead of refusing it. With untranslated Uint8
// limits, 300 becomes 255, but -1 is refused: it fails in convertToType, before any clamping. A
// clamped result is held as a double, since valueMinimum and valueMaximum return doubles.
bool FactMetaData::convertAndClamp(const QVariant& value, QVariant& typed) const
{
    bool ok = false;
    typed = convertToType(value, ok);
    if (!ok)
        return false;
    // These types have no numeric range; their limits would read as numbers and overwrite the
    // value.
    if (m_type == String || m_type == Bool || m_type == Custom)
        return true;
    const QVariant min = valueMinimum();
    const QVariant max = valueMaximum();
    if (typed.toDouble() < min.toDouble())
        typed = min;
    else if (typed.toDouble() > max.toDouble())
        typed = max;
    return true;
}

// Matches without regard to case, so "uint8" finds Uint8. An unknown name gives Double together
// with notFound set to true, so the return value means nothing until notFound has been read.
FactMetaData::ValueType FactMetaData::valueTypeFromName(const QString& name, bool& notFound)
{
    // Custom has to stay the last type: one placed after it would not be found by name.
    for (int code = 0; code <= int(Custom); ++code) {
        if (name.compare(QLatin1String(kTypeNames[code]), Qt::CaseInsensitive) == 0) {
            notFound = false;
            return ValueType(code);
        }
    }
    notFound = true;
    return Double;
}

// Label and value are joined only by their position in the two lists, so they must always be added
// together.
void FactMetaData::addEnumInfo(const QString& label, const QVariant& value)
{
    m_enumStrings << label;
    m_enumValues << value;
}

void FactMetaData::setEnumeration(const QStringList& strings, const QVariantList& values)
{
    // Lists of different length would pair labels with the wrong values, so the call is dropped
    // and the earlier enumeration stays.
    if (strings.count() != values.count()) {
        qWarning() << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    m_enumStrings = strings;
    m_enumValues = values;
    applyEnumTranslators();
}

void FactMetaData::setBitmask(const QStringList& strings, const QVariantList& values)
{
    if (strings.count() != values.count()) {
        qWarning() << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    m_bitmaskStrings = strings;
    m_bitmaskValues = values;
    applyEnumTranslators();
}

// Sets the raw and the shown units alike; shown units that differ from the raw ones must be set
// after this call, or they are overwritten.
void FactMetaData::setUnits(const QString& units)
{
    m_units = units;
    m_valueUnits = units;
    applyEnumTranslators();
}

void FactMetaData::applyEnumTranslators()
{
    // An enumeration shows its labels, so its values pass through untranslated.
    if (m_enumStrings.isEmpty())
        return;
    // This replaces translators installed earlier, and the shown units go back to the raw ones to
    // match.
    m_rawToValue = &FactMetaData::identityTranslator;
    m_valueToRaw = &FactMetaData::identityTranslator;
    m_valueUnits = m_units;
}

// --- loading from JSON -------------------------------------------------------------------------

namespace {

// Takes the place of an entry that cannot be read, so metaDataFromJson never returns null. All
// such fallbacks carry the same name, which means metaDataMapFromArray keeps the first and drops
// the others as duplicates.
FactMetaData* unnamedMetaData(QObject* parent)
{
    return new FactMetaData(FactMetaData::Uint32, parent);
}

QString jsonValueText(const QJsonValue& value)
{
    return value.toVariant().toString();
}

void warnBadValue(const char* what, const FactMetaData* metaData, const QJsonValue& value, const QString& error)
{
    qWarning().noquote() << what << metaData->name() << "type:" << int(metaData->type()) << "value:"
                         << jsonValueText(value) << "error:" << error;
}

} // namespace

// Builds one description from a JSON object. Missing keys, keys of the wrong kind or an unknown
// type give up the whole entry and return the unnamed fallback; a bad enumeration, default or
// limit costs only that part. The result belongs to the given parent.
FactMetaData* FactMetaData::metaDataFromJson(const QJsonObject& object, const QMap<QString, QString>& defines,
    QObject* parent)
{
    QString errorText;
    if (!JsonHelper::checkRequiredKeys(object, { QStringLiteral("name"), QStringLiteral("type") }, errorText)) {
        qWarning().noquote() << errorText;
        return unnamedMetaData(parent);
    }

    // The keys "defaultValue" and "increment" have no rule here because their form depends on the
    // fact's type; convertRaw judges them further down.
    const QList<JsonHelper::KeyRule> rules = {
        { QStringLiteral("name"), QJsonValue::String, true },
        { QStringLiteral("type"), QJsonValue::String, true },
        { QStringLiteral("shortDescription"), QJsonValue::String, false },
        { QStringLiteral("longDescription"), QJsonValue::String, false },
        { QStringLiteral("units"), QJsonValue::String, false },
        { QStringLiteral("decimalPlaces"), QJsonValue::Double, false },
        { QStringLiteral("min"), QJsonValue::Double, false },
        { QStringLiteral("max"), QJsonValue::Double, false },
        { QStringLiteral("invalid_min"), QJsonValue::Double, false },
        { QStringLiteral("invalid_max"), QJsonValue::Double, false },
        { QStringLiteral("control"), QJsonValue::Bool, false },
        { QStringLiteral("fdhRebootRequired"), QJsonValue::Bool, false },
    };
    if (!JsonHelper::checkKeys(object, rules, errorText)) {
        qWarning().noquote() << errorText;
        return unnamedMetaData(parent);
    }

    bool unknownType = false;
    const QString typeName = object.value(QStringLiteral("type")).toString();
    const ValueType type = valueTypeFromName(typeName, unknownType);
    if (unknownType) {
        qWarning().noquote() << "Unknown type" << typeName;
        return unnamedMetaData(parent);
    }

    auto* metaData = new FactMetaData(type, parent);
    metaData->setName(object.value(QStringLiteral("name")).toString());

    QStringList enumStrings;
    QStringList enumValues;
    if (!JsonHelper::parseEnumeration(object, defines, enumStrings, enumValues, errorText, metaData->name())) {
        qWarning().noquote() << errorText;
    } else {
        for (int i = 0; i < enumValues.count(); ++i) {
            QVariant typed;
            QString convertError;
            // The limits are still those of the type, as "min" and "max" are read later: 300 is
            // dropped for a Uint8, while 200 stays even if "max" is 100. A refused value takes its
            // label with it, which keeps the two lists in step.
            if (metaData->convertRaw(enumValues[i], false, typed, convertError)) {
                metaData->addEnumInfo(enumStrings[i], typed);
            } else {
                qWarning().noquote() << "Invalid enum value, name:" << metaData->name() << "type:" << int(type)
                                     << "value:" << enumValues[i] << "error:" << convertError;
            }
        }
    }

    metaData->setDecimalPlaces(object.value(QStringLiteral("decimalPlaces")).toInt(0));
    metaData->setShortDescription(object.value(QStringLiteral("shortDescription")).toString());
    metaData->setLongDescription(object.value(QStringLiteral("longDescription")).toString());

    // Comes after the enumeration because setUnits checks for labels to decide on the translators.
    if (object.contains(QStringLiteral("units")))
        metaData->setUnits(object.value(QStringLiteral("units")).toString());

    // Each of these only has to fit the type; the default is checked before the limits are set.
    const auto rawFromJson = [&object, metaData](const QString& key, const char* warning, QVariant& typed) {
        // An absent key is no error: nothing is logged and the member keeps the value from the
        // constructor.
        if (!object.contains(key))
            return false;
        const QJsonValue value = object.value(key);
        QString convertError;
        if (metaData->convertRaw(value.toVariant(), true, typed, convertError))
            return true;
        warnBadValue(warning, metaData, value, convertError);
        return false;
    };
    QVariant typed;
    // With "max" at 10 a default of 20 is kept for a Uint8, as it is compared with 255. A default
    // of 300 converts, but setRawDefault refuses it and the fact has no default.
    if (rawFromJson(QStringLiteral("defaultValue"), "Invalid default value, name:", typed))
        metaData->setRawDefault(typed);
    // The increment is converted to the fact's type first, so 2.5 becomes 3 for an integer type.
    if (rawFromJson(QStringLiteral("increment"), "Invalid increment value, name:", typed))
        metaData->setRawIncrement(typed.toDouble());
    if (rawFromJson(QStringLiteral("min"), "Invalid min value, name:", typed))
        metaData->setRawMinimum(typed);
    if (rawFromJson(QStringLiteral("max"), "Invalid max value, name:", typed))
        metaData->setRawMaximum(typed);
    if (rawFromJson(QStringLiteral("invalid_min"), "Invalid min value, name:", typed))
        metaData->setRawInvalidMinimum(typed);
    if (rawFromJson(QStringLiteral("invalid_max"), "Invalid max value, name:", typed))
        metaData->setRawInvalidMaximum(typed);

    // A fact counts as having a control unless the JSON says otherwise.
    metaData->setHasControl(object.value(QStringLiteral("control")).toBool(true));
    metaData->setFdhRebootRequired(object.value(QStringLiteral("fdhRebootRequired")).toBool(false));
    return metaData;
}

// Maps each object of the array by its name. The first entry of a name wins; elements that are not
// objects are logged and skipped, so one bad element does not cost the rest.
QMap<QString, FactMetaData*> FactMetaData::metaDataMapFromArray(const QJsonArray& array,
    const QMap<QString, QString>& defines, QObject* parent)
{
    QMap<QString, FactMetaData*> map;
    for (int index = 0; index < array.count(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject()) {
            qWarning().noquote() << QStringLiteral("JsonValue at index %1 not an object").arg(index);
            continue;
        }
        FactMetaData* metaData = metaDataFromJson(element.toObject(), defines, parent);
        if (map.contains(metaData->name())) {
            qWarning().noquote() << "Duplicate fact name:" << metaData->name();
            // The parent would otherwise keep this description alive although the map never refers
            // to it.
            delete metaData;
            continue;
        }
        map.insert(metaData->name(), metaData);
    }
    return map;
}

// Stores each define under its full path, so a key "X" is found as "MetaData.Defines.X". A value
// that is not a string becomes an empty text.
void FactMetaData::loadDefines(const QJsonObject& definesObject, QMap<QString, QString>& defines)
{
    const QString prefix = QStringLiteral("MetaData.Defines.");
    for (auto it = definesObject.constBegin(); it != definesObject.constEnd(); ++it)
        defines.insert(prefix + it.key(), it.value().toString());
}

// Reads the defines before the facts, since an enumeration may refer to them. A file that cannot
// be opened or has the wrong layout is logged and gives an empty map, so callers cannot tell it
// from a file without facts.
QMap<QString, FactMetaData*> FactMetaData::metaDataMapFromFile(const QString& fileName, QObject* parent)
{
    int version = 0;
    QString errorText;
    const QJsonObject root =
        JsonHelper::openInternalJsonFile(fileName, QStringLiteral("FactMetaData"), 1, 1, version, errorText);
    // The text is the only sign of failure that is looked at, so it must be empty before the file
    // is opened.
    if (!errorText.isEmpty()) {
        qWarning().noquote() << "Internal Error:" << errorText;
        return {};
    }

    const QList<JsonHelper::KeyRule> rules = {
        { QStringLiteral("MetaData.Defines"), QJsonValue::Object, false },
        { QStringLiteral("MetaData.Facts"), QJsonValue::Array, true },
    };
    if (!JsonHelper::checkKeys(root, rules, errorText)) {
        qWarning().noquote() << "Json document incorrect format:" << errorText;
        return {};
    }

    QMap<QString, QString> defines;
    // The defines are optional: without them toObject gives an empty object and nothing is added.
    loadDefines(root.value(QStringLiteral("MetaData.Defines")).toObject(), defines);
    return metaDataMapFromArray(root.value(QStringLiteral("MetaData.Facts")).toArray(), defines, parent);
}
