#include "cli/output.h"

#include "platform/platform.h"
#include "platform/terminal.h"

namespace Cli {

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
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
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

void line(const QString& text)
{
    Platform::write(Platform::Stream::Output, Platform::streamText(printable(text) + QLatin1Char('\n')));
}

void error(const QString& text)
{
    Platform::write(Platform::Stream::Error,
                    Platform::streamText(QStringLiteral("vaultrix-cli: ") + printable(text) + QLatin1Char('\n')));
}

} // namespace Cli
