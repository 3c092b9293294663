#include "keys/inifile.h"

#include <QStringDecoder>

namespace Keys {

namespace {

// Text between escapes, a byte-order mark included: QString::fromUtf8 drops one at the start of
// each piece, so a value holding one read back as another.
QString fromUtf8Run(const QByteArray& run)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(run);
}

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key or group name: "\" separates the parts, "%XX" and "%UXXXX" stand for other characters.
QString decodeKey(const QByteArray& text)
{
    QString key;
    QByteArray run;
    auto flush = [&] {
        key += fromUtf8Run(run);
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\') {
            flush();
            key += QLatin1Char('/');
            continue;
        }
        if (c == '%') {
            const bool wide = i + 1 < text.size() && text.at(i + 1) == 'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            bool ok = first + digits <= text.size();
            int code = 0;
            for (int d = 0; ok && d < digits; ++d) {
                const int value = hexValue(text.at(first + d));
                ok = value >= 0;
                code = code * 16 + value;
            }
            if (ok) {
                flush();
                key += QChar(char16_t(code));
                i = first + digits - 1;
                continue;
            }
        }
        run += c;
    }
    flush();
    return key;
}

QByteArray encodeKey(const QString& key)
{
    QByteArray text;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            text += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            text += char(c);
        } else if (c <= 0xFF) {
            text += '%';
            text += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        } else {
            text += "%U";
            text += QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
        }
    }
    return text;
}

// A group header's name as the settings key it stands for; "General" holds the top-level keys.
QString sectionName(const QByteArray& text)
{
    const QByteArray name = text.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1));
    return decodeKey(name);
}

QByteArray escapeString(const QString& text, bool rawUtf8)
{
    QByteArray out;
    bool needsQuotes = false;
    // After a numeric escape a following hex digit would be read as part of it.
    bool escapeNextIfHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && isHexDigit(c)) {
            out += "\\x";
            out += QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // A byte-order mark goes escaped: Qt's reader drops one that begins a value.
            if (c <= 0x1F || (c >= 0x7F && !rawUtf8) || c == 0xFEFF) {
                out += "\\x";
                out += QByteArray::number(c, 16);
                escapeNextIfHexDigit = true;
            } else if (c >= 0x7F) {
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                out += QStringView(text).mid(i, pair ? 2 : 1).toUtf8();
                if (pair)
                    ++i;
            } else {
                out += char(c);
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// Qt's reading of one unescaped text: byte arrays, the empty value, doubled "@" and strings.
QVariant fromText(const QString& text)
{
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")) && text.endsWith(QLatin1Char(')')))
            return QVariant(QStringView(text).mid(11, text.size() - 12).toLatin1());
        if (text.startsWith(QLatin1String("@String(")) && text.endsWith(QLatin1Char(')')))
            return QVariant(text.mid(8, text.size() - 9));
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
        if (text.startsWith(QLatin1String("@@")))
            return QVariant(text.mid(1));
    }
    return QVariant(text);
}

// The reading of one value as Qt's reader takes it: the blanks around it, escapes, quotes and the
// commas of a list.
class ValueReader
{
public:
    explicit ValueReader(const QByteArray& text)
        : m_text(text)
    {
    }

    QVariant read();

private:
    // Puts the plain bytes read since the last escape into the current item.
    void flush();
    // Unquoted, an item ends at its last character that is no blank or came from an escape.
    void chopTrailingBlanks();
    qsizetype skipBlanks(qsizetype i) const;
    // The escape whose backslash is at m_at; false when the text ends right after it.
    bool readEscape();
    void addEscaped(char e);
    void readQuote();
    void endItem();
    QVariant result();

    const QByteArray& m_text;
    qsizetype m_at = 0;
    QStringList m_items;
    QString m_current;
    QByteArray m_run;
    bool m_isList = false;
    bool m_inQuotes = false;
    bool m_currentQuoted = false;
    qsizetype m_chopLimit = 0; // trailing blanks before this point came from escapes and stay
};

QVariant ValueReader::read()
{
    m_at = skipBlanks(0);
    while (m_at < m_text.size()) {
        const char c = m_text.at(m_at);
        if (c == '\\') {
            if (!readEscape())
                break;
        } else if (c == '"') {
            readQuote();
        } else if (c == ',' && !m_inQuotes) {
            endItem();
        } else {
            m_run += c;
            ++m_at;
        }
    }
    flush();
    chopTrailingBlanks();
    return result();
}

void ValueReader::flush()
{
    m_current += fromUtf8Run(m_run);
    m_run.clear();
}

void ValueReader::chopTrailingBlanks()
{
    if (m_currentQuoted)
        return;
    qsizetype end = m_current.size();
    while (end > m_chopLimit && (m_current.at(end - 1) == QLatin1Char(' ') || m_current.at(end - 1) == QLatin1Char('\t')))
        --end;
    m_current.truncate(end);
}

qsizetype ValueReader::skipBlanks(qsizetype i) const
{
    while (i < m_text.size() && (m_text.at(i) == ' ' || m_text.at(i) == '\t'))
        ++i;
    return i;
}

bool ValueReader::readEscape()
{
    flush();
    if (++m_at >= m_text.size())
        return false;
    addEscaped(m_text.at(m_at++));
    m_chopLimit = m_current.size();
    return true;
}

void ValueReader::addEscaped(char e)
{
    switch (e) {
    case 'a': m_current += QLatin1Char('\a'); break;
    case 'b': m_current += QLatin1Char('\b'); break;
    case 'f': m_current += QLatin1Char('\f'); break;
    case 'n': m_current += QLatin1Char('\n'); break;
    case 'r': m_current += QLatin1Char('\r'); break;
    case 't': m_current += QLatin1Char('\t'); break;
    case 'v': m_current += QLatin1Char('\v'); break;
    case '"': case '?': case '\'': case '\\': m_current += QLatin1Char(e); break;
    case 'x': {
        uint code = 0;
        while (m_at < m_text.size() && hexValue(m_text.at(m_at)) >= 0)
            code = code * 16 + uint(hexValue(m_text.at(m_at++)));
        m_current += QChar(char16_t(code));
        break;
    }
    default:
        if (e >= '0' && e <= '7') {
            uint code = uint(e - '0');
            while (m_at < m_text.size() && m_text.at(m_at) >= '0' && m_text.at(m_at) <= '7')
                code = code * 8 + uint(m_text.at(m_at++) - '0');
            m_current += QChar(char16_t(code));
        }
        // Any other escaped character is dropped, as Qt's reader does.
        break;
    }
}

void ValueReader::readQuote()
{
    flush();
    ++m_at;
    m_currentQuoted = true;
    m_inQuotes = !m_inQuotes;
    if (!m_inQuotes)
        m_at = skipBlanks(m_at);
    m_chopLimit = m_current.size();
}

void ValueReader::endItem()
{
    flush();
    chopTrailingBlanks();
    m_items.append(m_current);
    m_current.clear();
    m_isList = true;
    m_currentQuoted = false;
    m_chopLimit = 0;
    m_at = skipBlanks(m_at + 1);
}

QVariant ValueReader::result()
{
    if (!m_isList)
        return fromText(m_current);
    m_items.append(m_current);
    for (QString& item : m_items) {
        if (item.startsWith(QLatin1String("@@")))
            item.remove(0, 1);
    }
    return QVariant(m_items);
}

// One value as Qt's INI writer spells it (strings, byte arrays and numbers), and back.
QVariant decodeValue(const QByteArray& text)
{
    return ValueReader(text).read();
}

QByteArray encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QByteArrayLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return escapeString(QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')'),
                            false);
    default: {
        QString text = value.toString();
        // As Qt writes them: a NUL marks the text as a string, which no other value is.
        if (text.contains(QChar(0)))
            text = QStringLiteral("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return escapeString(text, true);
    }
    }
}

// Whether a value's text stops short of what it began: a byte array or a NUL-holding string
// without its closing bracket, and on a line the end of the file cut off, an open quote or an
// escape without its character. A complete value is whole whatever follows it, a line feed or
// nothing: an editor may drop the last one.
bool isIncomplete(const QByteArray& raw, const QVariant& value, bool ended)
{
    const QByteArray start = raw.trimmed();
    const bool doubledAt = start.startsWith("@@") || start.startsWith("\"@@");
    if (value.typeId() == QMetaType::QString && !doubledAt) {
        const QString text = value.toString();
        if ((text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@String(")))
            && !text.endsWith(QLatin1Char(')')))
            return true;
    }
    if (ended)
        return false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\\') {
            if (++i >= raw.size())
                return true;
        } else if (raw.at(i) == '"') {
            inQuotes = !inQuotes;
        }
    }
    return inQuotes;
}

} // namespace

ParsedIni parseIni(const QByteArray& file, const QString& groupName)
{
    ParsedIni parsed;
    bool inGroup = false;
    qsizetype start = 0;
    if (file.startsWith("\xEF\xBB\xBF")) {
        parsed.before = file.left(3);
        start = 3;
    }
    int lineNumber = 0;
    while (start < file.size()) {
        ++lineNumber;
        const qsizetype newline = file.indexOf('\n', start);
        const bool ended = newline >= 0;
        const qsizetype end = ended ? newline : file.size();
        const QByteArray verbatim = file.mid(start, (ended ? end + 1 : end) - start);
        QByteArray text = file.mid(start, end - start);
        start = ended ? end + 1 : file.size();
        if (text.endsWith('\r'))
            text.chop(1);
        const QByteArray trimmed = text.trimmed();
        const QString where = QStringLiteral("line %1").arg(lineNumber);

        // A header, or one that something was written in front of: an unfinished write, a
        // stray editor. The group after it is still read.
        qsizetype open = -1;
        if (trimmed.startsWith('['))
            open = 0;
        else if (!trimmed.contains('=') && trimmed.endsWith(']') && trimmed.contains('['))
            open = trimmed.lastIndexOf('[');
        if (open >= 0) {
            qsizetype close = trimmed.indexOf(']', open);
            if (close < 0) {
                parsed.problems << where + QStringLiteral(": a group header without its closing bracket");
                close = trimmed.size();
            }
            const QString section = sectionName(trimmed.mid(open + 1, close - open - 1));
            if (open > 0) {
                parsed.problems << where + QStringLiteral(": unreadable text before the group header [%1]").arg(section);
            }
            inGroup = section == groupName;
            if (inGroup)
                parsed.found = true;
            else // what stood in front of the header goes, as Qt's own rewrite would drop it
                (parsed.found ? parsed.after : parsed.before) += open > 0 ? trimmed.mid(open) + '\n' : verbatim;
            continue;
        }

        const bool comment = trimmed.isEmpty() || trimmed.startsWith(';');
        if (!inGroup) {
            if (!comment && !text.contains('=')) {
                parsed.problems << where + QStringLiteral(": unreadable text");
                continue;
            }
            (parsed.found ? parsed.after : parsed.before) += verbatim;
            continue;
        }
        if (comment)
            continue;
        const qsizetype equals = text.indexOf('=');
        if (equals < 0) {
            parsed.problems << where + QStringLiteral(": unreadable text in the group [%1]").arg(groupName);
            continue;
        }
        const QString key = decodeKey(text.left(equals).trimmed());
        const QVariant value = decodeValue(text.mid(equals + 1));
        ++parsed.group.lines;
        if (isIncomplete(text.mid(equals + 1), value, ended)) {
            parsed.group.cutShort.insert(key);
            parsed.problems << where + QStringLiteral(": the value of %1/%2 is cut short").arg(groupName, key);
        }
        parsed.group.values.insert(key, value);
    }
    return parsed;
}

QByteArray replaceIniGroup(const ParsedIni& parsed, const QString& groupName, const QList<std::pair<QString, QVariant>>& values)
{
    QByteArray out = parsed.before;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    if (!out.isEmpty() && !out.endsWith("\n\n") && out != "\xEF\xBB\xBF")
        out += '\n';
    out += '[' + encodeKey(groupName) + "]\n";
    for (const auto& [key, value] : values)
        out += encodeKey(key) + '=' + encodeValue(value) + '\n';
    if (!parsed.after.isEmpty())
        out += '\n' + parsed.after;
    return out;
}

} // namespace Keys
