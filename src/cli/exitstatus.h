#pragma once

namespace Cli {

// The exit statuses of vaultrix-cli, the same for every command; each command's help says
// which of them it gives and when.
enum ExitStatus {
    Ok = 0,
    // Part of the work failed (a file, a write, a damaged store); the rest was done.
    SomeFailed = 1,
    // A usage error, an unknown key pair name, a wrong password, a file or name refused, or no
    // operand that gave anything to do.
    UsageError = 2,
    // Stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT: 128 + SIGINT, as shells report Ctrl-C.
    Interrupted = 130,
};

} // namespace Cli
