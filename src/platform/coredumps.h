#pragma once

// Keeps what the process holds in memory (passwords, private keys) out of core dumps and out
// of reach of other processes of the same user that read its memory.
namespace Platform {

// On Linux: no core file and a process that is not dumpable. True when both took effect;
// elsewhere nothing is done and the result is true.
bool disableCoreDumps();

} // namespace Platform
