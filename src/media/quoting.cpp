/*
 * Turns names into text that can be shown on one line, and turns that text back into the name.
 * printable and fromPrintable are a pair: each escape the first writes must be read by the second,
 * so a change to one needs the same change in the other. Both go through the text one UTF-16 unit
 * at a time, with no state kept between calls.
 */
#include "media/quoting.h"

namespace Media {

namespace {

QString hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

QString printable(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t code = c.unicode();
        // Must come before the surrogate tests below: the low half of a valid pair can lie in DC80
        // to DCFF and would be taken for a raw byte.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
            // U+DCE9 becomes \xe9.
            result += QStringLiteral("\\x") + hex(code - 0xDC00, 2); // a byte that is not UTF-8
        } else if (c.isSurrogate() || (code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029) {
            result += QStringLiteral("\\u") + hex(code, 4);
        } else if (code == '\\') {
            result += QStringLiteral("\\\\"); // so that an escape in a name cannot pass for one made here
        } else if (code == '\n') {
            result += QStringLiteral("\\n");
        } else if (code == '\r') {
            result += QStringLiteral("\\r");
        } else if (code == '\t') {
            result += QStringLiteral("\\t");
        } else if (code < 0x20 || code == 0x7F) {
            result += QStringLiteral("\\x") + hex(code, 2);
        } else {
            result += c;
        }
    }
    return result;
}

QString fromPrintable(const QString& text, bool* ok)
{
    *ok = true;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\')) {
            result += text.at(i);
            continue;
        }
        const QChar kind = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // Zero digits marks a backslash at the end of the text or before an unknown letter; unless
        // it is one of the single-letter escapes, it is refused below.
        const int digits = kind == QLatin1Char('x') ? 2 : kind == QLatin1Char('u') ? 4 : 0;
        if (kind == QLatin1Char('\\') || kind == QLatin1Char('n') || kind == QLatin1Char('r') || kind == QLatin1Char('t')) {
            result += kind == QLatin1Char('\\') ? QChar(u'\\')
                : kind == QLatin1Char('n')      ? QChar(u'\n')
                : kind == QLatin1Char('r')      ? QChar(u'\r')
                                                : QChar(u'\t');
            ++i;
            continue;
        }
        bool parsed = false;
        const uint value = digits > 0 ? text.mid(i + 2, digits).toUInt(&parsed, 16) : 0;
        // The length is checked as well because mid stops at the end of the text: "\x4" parses as
        // a number but has one digit too few.
        if (!parsed || text.mid(i + 2, digits).size() != digits) {
            *ok = false;
            return {};
        }
        // A byte of \x past ASCII is one that was not UTF-8, kept as Qt keeps such bytes of names.
        result += digits == 2 && value >= 0x80 ? QChar(char16_t(0xDC00 + value)) : QChar(char16_t(value));
        // Skips the letter and the digits; the loop's own step takes the backslash.
        i += 1 + digits;
    }
    return result;
}

} // namespace Media
