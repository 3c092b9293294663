#!/usr/bin/env bash
# Runs a command on a terminal of its own, as a program started from a command prompt is: a
# pseudo-terminal (script(1)) COLUMNS wide, which Wine makes the console of the Windows programs
# started on it, one that reports the size of its window. The command learns the width as
# VAULTRIX_CONSOLE_COLUMNS; its exit status is the script's.
#   console.sh <columns> <command> [arguments]
set -u
columns=$1
shift
export VAULTRIX_CONSOLE_COLUMNS=$columns
exec script -qec "stty cols $columns rows 25 && exec $(printf '%q ' "$@")" /dev/null
