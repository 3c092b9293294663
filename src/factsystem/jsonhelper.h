#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QTranslator;

// Checking and opening the JSON files the program carries.
namespace JsonHelper {

// The translator the texts of metadata files are looked up in; the application gives its own
// at start and takes it back at the end. Without one the texts stay as written.
void setTranslator(const QTranslator* translator);

struct KeyRule
{
    QString key;
    QJsonValue::Type type;
    bool required;
};

bool checkRequiredKeys(const QJsonObject& object, const QStringList& keys, QString& errorText);
bool checkKeyTypes(const QJsonObject& object, const QStringList& keys, const QList<QJsonValue::Type>& types,
    QString& errorText);
bool checkKeys(const QJsonObject& object, const QList<KeyRule>& rules, QString& errorText);
QString jsonTypeName(QJsonValue::Type type);

bool checkFileHeader(const QJsonObject& object, const QString& expectedFileType, int minVersion, int maxVersion,
    int& version, QString& errorText);
QJsonObject openInternalJsonFile(const QString& fileName, const QString& expectedFileType, int minVersion,
    int maxVersion, int& version, QString& errorText);

// The keys whose texts are translated; records the defaults in a metadata file's object.
QStringList defaultTranslateKeys(QJsonObject& object);
QJsonObject translateObject(QJsonObject& object, const QString& context, const QStringList& keys);
QJsonArray translateArray(QJsonArray& array, const QString& context, const QStringList& keys);

bool parseEnumeration(const QJsonObject& object, const QMap<QString, QString>& defines, QStringList& strings,
    QStringList& values, QString& errorText, const QString& valueName);

bool parseJsonBytes(const QByteArray& bytes, QJsonDocument& document, QString& errorText);
double doubleOrNaN(const QJsonValue& value);
void writeFileHeader(QJsonObject& object, const QString& fileType, int version);
bool checkExternalFileHeader(const QJsonObject& object, const QString& expectedFileType, int minVersion,
    int maxVersion, int& version, QString& errorText);

} // namespace JsonHelper
