#!/usr/bin/env bash
# Writes the man page of vaultrix-cli from the program's own help texts, so that every command
# and option it knows is documented: help2man turns 'vaultrix-cli --help' into the page, and
# each command listed under "Commands:" gets a section made from 'vaultrix-cli COMMAND --help'.
# Usage: manpage.sh PROGRAM RELEASE-DATE OUTPUT
set -euo pipefail
program=$1 release_date=$2 output=$3

# The page carries the release date, not the build date.
SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s)
export SOURCE_DATE_EPOCH

# Bold for the program, the command and options, italics for placeholders such as NAME.
usage_to_roff() {
    local word out=()
    for word in "$@"; do
        case $word in
            -*) out+=("\\fB${word//-/\\-}\\fR") ;;
            [A-Z]*) out+=("\\fI${word%...}\\fR${word#"${word%...}"}") ;;
            *) out+=("\\fB${word//-/\\-}\\fR") ;;
        esac
    done
    printf '%s\n' "${out[*]}"
}

include=$(mktemp)
trap 'rm -f "$include"' EXIT
{
    printf '[DESCRIPTION]\n.nh\n'
    printf '[COMMANDS]\n'
    "$program" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' | while read -r command; do
        read -r -a usage < <("$program" "$command" --help | sed -n 's/^Usage: //p')
        printf '.SS "%s"\n' "$command"
        usage_to_roff "${usage[@]}"
        printf '.PP\n'
        # help2man formats the command's help as it does the main one; its DESCRIPTION is the body.
        help2man --no-info --no-discard-stderr --version-string=x --help-option="$command --help" "$program" \
            | sed -n '/^\.SH DESCRIPTION/,/^\.SH /{/^\.SH /!p}'
    done
    cat <<'ROFF'
[FILES]
.TP
.I ~/.config/VELD/Vaultrix.conf
The key pairs, shared with the desktop program
.BR vaultrix (1);
under
.B $XDG_CONFIG_HOME
when that is set.
[SEE ALSO]
.BR vaultrix (1)
ROFF
} > "$include"

help2man --no-info --no-discard-stderr --section=1 \
    --name="decrypt drone camera media and manage its key pairs" \
    --include="$include" "$program" > "$output"
