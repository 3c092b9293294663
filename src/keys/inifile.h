#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// One group of a settings store file in the INI form Qt writes, read straight from the file's
// bytes and written back with the rest of the file as it was. Qt's settings objects answer from
// a per-process cache that they refresh only when the file's size or time changed; the key
// pairs are read fresh and checked on disk, so they do not go through that cache.
namespace Keys {

struct IniGroup
{
    QMap<QString, QVariant> values;   // by key below the group, "/" between the parts
    QSet<QString> cutShort;           // keys whose value the end of the file cut off
    int lines = 0;                    // value lines read in the group
};

struct ParsedIni
{
    bool found = false;               // the group's header is in the file
    IniGroup group;
    // What Qt's reader would not take or would take differently, for the log; the group's
    // values are read as far as they go all the same.
    QStringList problems;
    // The file without the group, split where the group stands (at the end when it is absent).
    QByteArray before;
    QByteArray after;
};

ParsedIni parseIni(const QByteArray& file, const QString& groupName);

// The file with the group's lines replaced by these values, in this order; everything else as
// it was. An empty list still writes the group's header.
QByteArray replaceIniGroup(const ParsedIni& parsed, const QString& groupName,
                        const QList<std::pair<QString, QVariant>>& values);

} // namespace Keys
