#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Describes one named, typed value: its limits, default, texts and enumeration, and how a
// raw (stored) value converts to and from the value that is shown. It never holds a value.
class FactMetaData : public QObject
{
    Q_OBJECT

public:
    enum ValueType {
        Uint8,
        Int8,
        Uint16,
        Int16,
        Uint32,
        Int32,
        Uint64,
        Int64,
        Float,
        Double,
        String,
        Bool,
        ElapsedSeconds,
        Custom,
    };

    using Translator = QVariant (*)(const QVariant& from);

    explicit FactMetaData(QObject* parent = nullptr);
    FactMetaData(ValueType type, QObject* parent = nullptr);
    FactMetaData(ValueType type, const QString& name, QObject* parent = nullptr);
    FactMetaData(const FactMetaData& other, QObject* parent = nullptr);

    const FactMetaData& operator=(const FactMetaData& other);

    static QVariant identityTranslator(const QVariant& from) { return from; }

    // Loader of JSON metadata files; the metadata become children of parent.
    static QMap<QString, FactMetaData*> metaDataMapFromFile(const QString& fileName, QObject* parent);
    static QMap<QString, FactMetaData*> metaDataMapFromArray(const QJsonArray& array,
        const QMap<QString, QString>& defines, QObject* parent);
    static FactMetaData* metaDataFromJson(const QJsonObject& object,
        const QMap<QString, QString>& defines, QObject* parent);
    static void loadDefines(const QJsonObject& definesObject, QMap<QString, QString>& defines);

    static ValueType valueTypeFromName(const QString& name, bool& notFound);

    ValueType type() const { return m_type; }
    int decimalPlaces() const { return m_decimalPlaces; }
    QVariant rawDefault() const { return m_rawDefault; }
    bool defaultAvailable() const { return m_defaultAvailable; }
    QStringList bitmaskStrings() const { return m_bitmaskStrings; }
    QVariantList bitmaskValues() const { return m_bitmaskValues; }
    QStringList enumStrings() const { return m_enumStrings; }
    QVariantList enumValues() const { return m_enumValues; }
    QString category() const { return m_category; }
    QString group() const { return m_group; }
    QString longDescription() const { return m_longDescription; }
    QVariant rawMax() const { return m_rawMax; }
    bool maxIsTypeDefault() const { return m_maxIsTypeDefault; }
    QVariant rawInvalidMax() const { return m_rawInvalidMax; }
    QVariant rawMin() const { return m_rawMin; }
    bool minIsTypeDefault() const { return m_minIsTypeDefault; }
    QVariant rawInvalidMin() const { return m_rawInvalidMin; }
    QString name() const { return m_name; }
    QString shortDescription() const { return m_shortDescription; }
    QString units() const { return m_units; }
    QString valueUnits() const { return m_valueUnits; }
    Translator rawToValue() const { return m_rawToValue; }
    Translator valueToRaw() const { return m_valueToRaw; }
    bool fdhRebootRequired() const { return m_fdhRebootRequired; }
    double rawIncrement() const { return m_rawIncrement; }
    bool hasControl() const { return m_hasControl; }
    bool readOnly() const { return m_readOnly; }
    bool writeOnly() const { return m_writeOnly; }
    bool volatileValue() const { return m_volatileValue; }

    void setName(const QString& name) { m_name = name; }
    void setShortDescription(const QString& text) { m_shortDescription = text; }
    void setLongDescription(const QString& text) { m_longDescription = text; }
    void setDecimalPlaces(int places) { m_decimalPlaces = places; }
    void setRawIncrement(double increment) { m_rawIncrement = increment; }
    void setHasControl(bool hasControl) { m_hasControl = hasControl; }
    void setFdhRebootRequired(bool required) { m_fdhRebootRequired = required; }
    // The loader adds the enumeration pair by pair, after converting each value.
    void addEnumInfo(const QString& label, const QVariant& value);

    QVariant minimumForType() const;
    QVariant maximumForType() const;
    bool withinTypeMinimum(const QVariant& value) const;
    bool withinTypeMaximum(const QVariant& value) const;
    bool withinRawMinimum(const QVariant& value) const;
    bool withinRawMaximum(const QVariant& value) const;

    void setRawMinimum(const QVariant& value);
    void setRawMaximum(const QVariant& value);
    void setRawInvalidMinimum(const QVariant& value);
    void setRawInvalidMaximum(const QVariant& value);
    void setRawDefault(const QVariant& value);
    QVariant defaultRawValue() const;

    QVariant valueMinimum() const;
    QVariant valueMaximum() const;

    bool convertRaw(const QVariant& raw, bool convertOnly, QVariant& typed, QString& errorText) const;
    bool convertValue(const QVariant& value, bool convertOnly, QVariant& typed, QString& errorText) const;
    bool convertAndClamp(const QVariant& value, QVariant& typed) const;

    void setEnumeration(const QStringList& strings, const QVariantList& values);
    void setBitmask(const QStringList& strings, const QVariantList& values);
    void setUnits(const QString& units);

signals:
    void minChanged();
    void maxChanged();
    void invalidMinChanged();
    void invalidMaxChanged();

private:
    void applyEnumTranslators();
    // Converts to the kind this type holds values in; ok tells whether the conversion worked.
    QVariant convertToType(const QVariant& value, bool& ok) const;
    // Whether a lies below b when both are taken in this metadata's type.
    bool lessInType(const QVariant& a, const QVariant& b) const;
    QString rangeNumber(const QVariant& limit, bool forValue) const;
    void warnMinBelowType(const QVariant& value) const;

    ValueType m_type = Int32;
    int m_decimalPlaces = -1;
    QVariant m_rawDefault = 0;
    bool m_defaultAvailable = false;
    QStringList m_bitmaskStrings;
    QVariantList m_bitmaskValues;
    QStringList m_enumStrings;
    QVariantList m_enumValues;
    QString m_category = QStringLiteral("Other");
    QString m_group = QStringLiteral("Misc");
    QString m_longDescription;
    QVariant m_rawMax;
    bool m_maxIsTypeDefault = true;
    QVariant m_rawInvalidMax;
    QVariant m_rawMin;
    bool m_minIsTypeDefault = true;
    QVariant m_rawInvalidMin;
    QString m_name;
    QString m_shortDescription;
    QString m_units;
    QString m_valueUnits;
    Translator m_rawToValue = &FactMetaData::identityTranslator;
    Translator m_valueToRaw = &FactMetaData::identityTranslator;
    bool m_fdhRebootRequired = false;
    double m_rawIncrement;
    bool m_hasControl = true;
    bool m_readOnly = false;
    bool m_writeOnly = false;
    bool m_volatileValue = false;
};
