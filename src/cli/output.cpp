/*
 * Puts text and JSON on the standard streams, one line per call. Text is escaped before the
 * closing line feed is added, since the escaping would otherwise turn that line feed into visible
 * characters.
 */
#include "cli/output.h"

#include "media/quoting.h"
#include "platform/platform.h"
#include "platform/terminal.h"

#include <QJsonDocument>

namespace Cli {

QString printable(const QString& text)
{
    return Media::printable(text);
}

void line(const QString& text)
{
    Platform::write(Platform::Stream::Output, Platform::streamText(printable(text) + QLatin1Char('\n')));
}

void jsonLine(const QJsonObject& object)
{
    // Compact JSON holds no raw line feed, so the one added here is the only one.
    Platform::write(Platform::Stream::Output, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void error(const QString& text)
{
    Platform::write(Platform::Stream::Error,
                    Platform::streamText(QStringLiteral("vaultrix-cli: ") + printable(text) + QLatin1Char('\n')));
}

} // namespace Cli
