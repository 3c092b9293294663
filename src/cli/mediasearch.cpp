/*
 * Prints one line on standard error for each problem of a finished search; with no problems it
 * prints nothing.
 */
#include "cli/mediasearch.h"

#include "cli/output.h"
#include "media/quoting.h"

namespace Cli {

void reportProblems(const Media::MediaFinder::Result& found)
{
    for (const Media::MediaFinder::Problem& problem : found.problems)
        Cli::error(Media::quoted(problem.path) + QStringLiteral(": ") + problem.reason);
}

} // namespace Cli
