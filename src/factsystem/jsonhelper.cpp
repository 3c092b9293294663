#include "factsystem/jsonhelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <limits>

namespace JsonHelper {

namespace {

const QTranslator* s_translator = nullptr;

QString trQObject(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString trJsonHelper(const char* text)
{
    return QCoreApplication::translate("JsonHelper", text);
}

const QString kDisambiguationPrefix = QStringLiteral("#loc.disambiguation#");

QString translateText(const QString& context, const QString& source)
{
    QString text = source;
    QString disambiguation;
    if (text.startsWith(kDisambiguationPrefix)) {
        text.remove(0, kDisambiguationPrefix.length());
        const int hash = text.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            disambiguation = text.left(hash);
            text = text.mid(hash + 1);
        }
    }
    if (!s_translator)
        return source;
    const QByteArray contextUtf8 = context.toUtf8();
    const QByteArray textUtf8 = text.toUtf8();
    const QByteArray disambiguationUtf8 = disambiguation.toUtf8();
    const QString translated =
        s_translator->translate(contextUtf8.constData(), textUtf8.constData(), disambiguationUtf8.constData());
    return translated.isNull() ? source : translated;
}

// Only objects are translated as objects, and strings only where the array's own key is
// translated: an array of labels or numbers ("enumStrings", "enumValues") must keep its elements.
QJsonArray translateElements(QJsonArray& array, const QString& context, const QStringList& keys,
    bool translateStrings)
{
    for (int i = 0; i < array.count(); ++i) {
        const QJsonValue element = array.at(i);
        if (element.isObject()) {
            QJsonObject object = element.toObject();
            array.replace(i, translateObject(object, context, keys));
        } else if (element.isString() && translateStrings) {
            array.replace(i, translateText(context, element.toString()));
        }
    }
    return array;
}

QStringList enumerationTexts(const QJsonValue& value, const QMap<QString, QString>& defines, bool numbers)
{
    QStringList result;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (numbers && !element.isString())
                result << QString::number(element.toDouble(), 'g', 6);
            else
                result << element.toString();
        }
        return result;
    }
    QString text = value.toString();
    const auto define = defines.constFind(text);
    if (define != defines.constEnd())
        text = define.value();
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

void setTranslator(const QTranslator* translator)
{
    s_translator = translator;
}

bool checkRequiredKeys(const QJsonObject& object, const QStringList& keys, QString& errorText)
{
    QStringList missing;
    for (const QString& key : keys) {
        if (!object.contains(key))
            missing << key;
    }
    if (missing.isEmpty())
        return true;
    errorText = trQObject("The following required keys are missing: %1").arg(missing.join(QStringLiteral(", ")));
    return false;
}

bool checkKeyTypes(const QJsonObject& object, const QStringList& keys, const QList<QJsonValue::Type>& types,
    QString& errorText)
{
    for (int i = 0; i < keys.count() && i < types.count(); ++i) {
        const QString& key = keys[i];
        if (!object.contains(key))
            continue;
        const QJsonValue value = object.value(key);
        if (value.type() == QJsonValue::Null && types[i] == QJsonValue::Double)
            continue;
        if (value.type() != types[i]) {
            errorText = trQObject("Incorrect value type - key:type:expected %1:%2:%3")
                            .arg(key, jsonTypeName(value.type()), jsonTypeName(types[i]));
            return false;
        }
    }
    return true;
}

bool checkKeys(const QJsonObject& object, const QList<KeyRule>& rules, QString& errorText)
{
    QStringList required;
    QStringList keys;
    QList<QJsonValue::Type> types;
    for (const KeyRule& rule : rules) {
        if (rule.required)
            required << rule.key;
        keys << rule.key;
        types << rule.type;
    }
    if (!checkRequiredKeys(object, required, errorText))
        return false;
    return checkKeyTypes(object, keys, types, errorText);
}

QString jsonTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return trQObject("NULL");
    case QJsonValue::Bool:
        return trQObject("Bool");
    case QJsonValue::Double:
        return trQObject("Double");
    case QJsonValue::String:
        return trQObject("String");
    case QJsonValue::Array:
        return trQObject("Array");
    case QJsonValue::Object:
        return trQObject("Object");
    case QJsonValue::Undefined:
        return trQObject("Undefined");
    }
    return trQObject("Unknown type: %1").arg(int(type));
}

bool checkFileHeader(const QJsonObject& object, const QString& expectedFileType, int minVersion, int maxVersion,
    int& version, QString& errorText)
{
    const QList<KeyRule> rules = {
        { QStringLiteral("fileType"), QJsonValue::String, true },
        { QStringLiteral("version"), QJsonValue::Double, true },
    };
    if (!checkKeys(object, rules, errorText))
        return false;

    const QString fileType = object.value(QStringLiteral("fileType")).toString();
    if (fileType != expectedFileType) {
        errorText = trQObject("Incorrect file type key expected:%1 actual:%2").arg(expectedFileType, fileType);
        return false;
    }

    version = object.value(QStringLiteral("version")).toInt(0);
    if (version < minVersion) {
        errorText = trQObject("File version %1 is no longer supported").arg(version);
        return false;
    }
    if (version > maxVersion) {
        errorText = trQObject("File version %1 is newer than current supported version %2").arg(version).arg(maxVersion);
        return false;
    }
    return true;
}

QJsonObject openInternalJsonFile(const QString& fileName, const QString& expectedFileType, int minVersion,
    int maxVersion, int& version, QString& errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorText = trJsonHelper("Unable to open file: '%1', error: %2").arg(fileName, file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorText = trJsonHelper("Unable to parse json file: %1 error: %2 offset: %3")
                        .arg(fileName, parseError.errorString())
                        .arg(parseError.offset);
        return {};
    }
    if (!document.isObject()) {
        errorText = trJsonHelper("Root of json file is not object: %1").arg(fileName);
        return {};
    }

    QJsonObject root = document.object();
    if (!checkFileHeader(root, expectedFileType, minVersion, maxVersion, version, errorText)) {
        errorText = trJsonHelper("Json file: '%1'. %2").arg(fileName, errorText);
        return {};
    }

    const QStringList keys = defaultTranslateKeys(root);
    return translateObject(root, QFileInfo(fileName).fileName(), keys);
}

QStringList defaultTranslateKeys(QJsonObject& object)
{
    QString text;
    if (object.value(QStringLiteral("fileType")).toString() == QLatin1String("FactMetaData")) {
        const QString translateKeys = QStringLiteral("translateKeys");
        if (object.contains(translateKeys)) {
            text = object.value(translateKeys).toString();
        } else {
            text = QStringLiteral("shortDescription,longDescription,enumStrings");
            object.insert(translateKeys, text);
        }
        const QString arrayIdKeys = QStringLiteral("_arrayIDKeys");
        if (!object.contains(arrayIdKeys))
            object.insert(arrayIdKeys, QStringLiteral("name"));
    }
    return text.split(QLatin1Char(','));
}

QJsonObject translateObject(QJsonObject& object, const QString& context, const QStringList& keys)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString()) {
            if (keys.contains(it.key()))
                it.value() = translateText(context, value.toString());
        } else if (value.isArray()) {
            QJsonArray array = value.toArray();
            it.value() = translateElements(array, context, keys, keys.contains(it.key()));
        } else if (value.isObject()) {
            QJsonObject child = value.toObject();
            it.value() = translateObject(child, context, keys);
        }
    }
    return object;
}

QJsonArray translateArray(QJsonArray& array, const QString& context, const QStringList& keys)
{
    return translateElements(array, context, keys, false);
}

bool parseEnumeration(const QJsonObject& object, const QMap<QString, QString>& defines, QStringList& strings,
    QStringList& values, QString& errorText, const QString& valueName)
{
    strings << enumerationTexts(object.value(QStringLiteral("enumStrings")), defines, false);
    values << enumerationTexts(object.value(QStringLiteral("enumValues")), defines, true);
    if (strings.count() != values.count()) {
        errorText = trQObject("enum strings/values count mismatch in %3 strings:values %1:%2")
                        .arg(strings.count())
                        .arg(values.count())
                        .arg(valueName);
        return false;
    }
    return true;
}

bool parseJsonBytes(const QByteArray& bytes, QJsonDocument& document, QString& errorText)
{
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorText = parseError.errorString();
        return false;
    }
    return true;
}

double doubleOrNaN(const QJsonValue& value)
{
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

void writeFileHeader(QJsonObject& object, const QString& fileType, int version)
{
    object.insert(QStringLiteral("groundStation"), QStringLiteral("FlightDeskHost"));
    object.insert(QStringLiteral("fileType"), fileType);
    object.insert(QStringLiteral("version"), version);
}

bool checkExternalFileHeader(const QJsonObject& object, const QString& expectedFileType, int minVersion,
    int maxVersion, int& version, QString& errorText)
{
    const QList<KeyRule> rules = { { QStringLiteral("groundStation"), QJsonValue::String, true } };
    if (!checkKeys(object, rules, errorText))
        return false;
    return checkFileHeader(object, expectedFileType, minVersion, maxVersion, version, errorText);
}

} // namespace JsonHelper
