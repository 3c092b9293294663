#!/usr/bin/env bash
# The man page of vaultrix-cli, rendered by man as a user reads it, documents what the program's
# help lists: the options of 'vaultrix-cli --help' under OPTIONS, and for every command under
# "Commands:" a section of its own that names each option of 'vaultrix-cli COMMAND --help'.
# Usage: manpage-covers-help.sh PROGRAM PAGE
set -uo pipefail
program=$1 page=$2
source "$(dirname "$0")/failures.sh"

rendered=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$page") || {
    fail "man cannot render $page"
    exit 1
}

# The lines under one heading: a section (flush left) or a subsection (indented three spaces),
# up to the next heading of the same or a higher level.
section() {
    awk -v heading="$1" '
        found && (/^[^ ]/ || (sub_level && /^   [^ ]/)) { exit }
        found { print }
        $0 == heading { found = 1; sub_level = (heading ~ /^   /) }
    ' <<<"$rendered"
}

# "-k" and "--key" of every option line of a help text.
options() {
    sed -nE 's/^ +(-([[:alnum:]]), )?(--[[:alnum:]][-[:alnum:]]*).*/\2 \3/p' <<<"$1" |
        while read -r first second; do
            if [ -n "${second:-}" ]; then
                echo "-$first"
                echo "$second"
            else
                echo "$first"
            fi
        done
}

names() {
    local text=$1 where=$2 option
    shift 2
    for option in "$@"; do
        grep -Eq -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|$)" <<<"$text" || fail "$option is missing from $where"
    done
}

help=$("$program" --help)
mapfile -t global < <(options "$help")
[ ${#global[@]} -gt 0 ] || fail "no options found in '$program --help'"
names "$(section OPTIONS)" "OPTIONS" "${global[@]}"

mapfile -t commands < <(sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help")
[ ${#commands[@]} -gt 0 ] || fail "no commands found in '$program --help'"
for command in "${commands[@]}"; do
    text=$(section "   $command")
    if [ -z "$text" ]; then
        fail "no section for the command $command"
        continue
    fi
    names "$text" "the section of $command" "vaultrix-cli $command"
    mapfile -t own < <(options "$("$program" "$command" --help)")
    names "$text" "the section of $command" "${own[@]}"
done

exit $status
