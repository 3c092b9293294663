#pragma once

#include "media/mediafinder.h"

namespace Cli {

// Says on standard error which operands of inspect or decrypt gave nothing. Before any
// password is asked, so that a typing error in a path costs no prompt and never passes for a
// finished run.
void reportProblems(const Media::MediaFinder::Result& found);

} // namespace Cli
