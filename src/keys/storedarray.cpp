/*
 * Translates key pairs to and from flat values such as "2/name", the element's number before the
 * slash and its field after it. Reading gathers the values into a map by element number, then
 * turns the elements into entries, noting damage as text instead of failing; shared names are
 * looked for last, over the finished entries. Writing numbers the entries from 1 and encodes both
 * keys in the Base64 that reading decodes.
 */
#include "keys/storedarray.h"

#include <QHash>

#include <algorithm>

namespace Keys {

const QString kGroup = QStringLiteral("Keypairs");

namespace {

const QString kSizeKey = QStringLiteral("size");
const QString kNameKey = QStringLiteral("name");
const QString kPrivateKeyKey = QStringLiteral("privateKey");
const QString kPublicKeyKey = QStringLiteral("publicKey");

struct Element
{
    QMap<QString, QVariant> values;
    // Fields whose value was cut short, kept by name so that they are reported as cut and not as
    // missing.
    QStringList cut;
};

bool isElementNumber(const QString& text, qint64* number)
{
    // At most 18 digits stay below the qint64 limit of about 9.2e18, so the conversion cannot
    // overflow. isDigit alone would also pass the digits of other scripts.
    if (text.isEmpty() || text.size() > 18 || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return false;
    *number = text.toLongLong();
    return *number >= 1;
}

QString keyText(const QVariant& value)
{
    return QString::fromUtf8(QByteArray::fromBase64(value.toByteArray()));
}

KeyPairEntry entryOf(qint64 number, const Element& element, QStringList* damage)
{
    KeyPairEntry entry;
    entry.name = element.values.value(kNameKey).toString();
    entry.privateKey = keyText(element.values.value(kPrivateKeyKey));
    entry.publicKey = keyText(element.values.value(kPublicKeyKey));
    const QString which = QStringLiteral("element %1").arg(number)
                          + (entry.name.isEmpty() ? QString() : QStringLiteral(" ('%1')").arg(entry.name));
    for (const QString& field : element.cut)
        *damage << which + QStringLiteral(": its %1 is cut short").arg(field);
    for (const QString& field : { kNameKey, kPrivateKeyKey, kPublicKeyKey }) {
        if (!element.values.contains(field) && !element.cut.contains(field))
            *damage << which + QStringLiteral(": its %1 is missing").arg(field);
    }
    return entry;
}

} // namespace

StoredArrayReading readStoredArray(const QMap<QString, QVariant>& values, const QSet<QString>& cutShort)
{
    StoredArrayReading reading;
    QMap<qint64, Element> elements;
    bool hasSize = false;
    QVariant size;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& key = it.key();
        if (key == kSizeKey) {
            // A cut size counts as absent, yet its key is still in values: the check after the
            // loop looks for it there, so it is reported even when there are no elements.
            hasSize = !cutShort.contains(key);
            size = it.value();
            continue;
        }
        // "12/name" splits into 12 and "name". Only the first slash counts, so "1/a/b" has the
        // unknown field "a/b".
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QString field = key.mid(slash + 1);
        qint64 number = 0;
        if (slash < 0 || !isElementNumber(key.left(slash), &number)
            || (field != kNameKey && field != kPrivateKeyKey && field != kPublicKeyKey)) {
            // Both texts go in with one call, so a "%1" inside a stored key is not taken for a
            // placeholder.
            reading.damage << QStringLiteral("an unknown value %1/%2").arg(kGroup, key);
            continue;
        }
        Element& element = elements[number];
        if (cutShort.contains(key))
            element.cut << field;
        else
            element.values.insert(field, it.value());
    }

    const qint64 highest = elements.isEmpty() ? 0 : elements.lastKey();
    if (!hasSize) {
        if (!elements.isEmpty() || values.contains(kSizeKey))
            reading.damage << QStringLiteral("the number of key pairs (%1/size) is missing").arg(kGroup);
    } else {
        bool ok = false;
        const qint64 stated = size.toString().trimmed().toLongLong(&ok);
        if (!ok)
            reading.damage << QStringLiteral("%1/size is not a number: '%2'").arg(kGroup, size.toString());
        else if (stated < 0)
            reading.damage << QStringLiteral("%1/size is negative: %2").arg(kGroup).arg(stated);
        else if (stated != highest)
            reading.damage << QStringLiteral("%1/size says %2, the elements run to number %3").arg(kGroup).arg(stated).arg(highest);
    }

    // Numbers left out load as empty pairs, as they always have, but never more of them than
    // there are values: a huge element number costs nothing.
    if (highest <= values.size()) {
        // Complete elements 1 and 3 with a size are 7 values: three entries result, the second one
        // empty. A complete element 900 with a size is 4 values, so the other branch loads that
        // element alone.
        for (qint64 number = 1; number <= highest; ++number) {
            const auto found = elements.constFind(number);
            if (found == elements.cend()) {
                reading.damage << QStringLiteral("element %1 is missing").arg(number);
                reading.entries.append(KeyPairEntry());
            } else {
                reading.entries.append(entryOf(number, *found, &reading.damage));
            }
        }
    } else {
        // Entries close up here: element 900 can become the first entry, while its own damage
        // texts keep the stored number.
        reading.damage << QStringLiteral("the element numbers run to %1 with %2 elements stored").arg(highest).arg(elements.size());
        for (auto it = elements.cbegin(); it != elements.cend(); ++it)
            reading.entries.append(entryOf(it.key(), it.value(), &reading.damage));
    }
    reading.damage << sharedNames(reading.entries);
    return reading;
}

QStringList sharedNames(const QList<KeyPairEntry>& entries)
{
    QStringList notes;
    // The index at which each name first appears; repeats do not replace it, so the names A, B, A,
    // A give notes for 1 and 3 and for 1 and 4.
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& name = entries.at(i).name;
        // Elements without a name are reported as such already.
        if (name.isEmpty())
            continue;
        const auto found = first.constFind(name);
        if (found == first.cend())
            first.insert(name, i);
        else
            notes << QStringLiteral("key pairs %1 and %2 (in stored order) share the name '%3'; "
                                    "lookups find only the first")
                         .arg(QString::number(*found + 1), QString::number(i + 1), name);
    }
    return notes;
}

QList<std::pair<QString, QVariant>> storedArrayValues(const QList<KeyPairEntry>& entries)
{
    QList<std::pair<QString, QVariant>> list;
    list.reserve(entries.size() * 3 + 1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const KeyPairEntry& entry = entries.at(i);
        const QString element = QString::number(i + 1) + QLatin1Char('/');
        list.append({ element + kNameKey, entry.name });
        list.append({ element + kPrivateKeyKey, entry.privateKey.toUtf8().toBase64() });
        list.append({ element + kPublicKeyKey, entry.publicKey.toUtf8().toBase64() });
    }
    // Equals the highest number written, which reading compares it with; an empty list still gets
    // a size of 0.
    list.append({ kSizeKey, int(entries.size()) });
    return list;
}

} // namespace Keys
