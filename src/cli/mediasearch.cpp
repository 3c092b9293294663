#include "cli/mediasearch.h"

#include "cli/output.h"
#include "media/quoting.h"

namespace Cli {

void reportProblems(const MediaFinder::Result& found)
{
    for (const MediaFinder::Problem& problem : found.problems)
        Output::error(quoted(problem.path) + QStringLiteral(": ") + problem.reason);
}

} // namespace Cli
