#pragma once

#include <QString>

namespace Media {

// How messages and per-file reasons set off a name, path or argument: 'text'.
inline QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace Media
