# bash completion for vaultrix-cli                                          -*- shell-script -*-
#
# What is completed comes from the program's own help texts, so a command or option added to
# them is offered without an edit here: the commands from the "Commands:" part of
# 'vaultrix-cli --help', the options of a command from the option lines of
# 'vaultrix-cli COMMAND --help' and its operands from that text's "Usage:" line. What a value
# is follows its placeholder: NAME is a stored key pair (the second column of
# 'vaultrix-cli keys'), except for the commands that store a new pair under it, DIR a folder,
# FILE, PATH and REPORT a file or folder, anything else is free.

# Reads the options of one help text into the caller's arrays: _vaultrix_cli_options holds
# "-k" and "--key", _vaultrix_cli_values maps each of them to its placeholder (empty when the
# option takes no value).
_vaultrix_cli_read_options()
{
    local line re='^ +(-([A-Za-z0-9]), )?(--[A-Za-z0-9][-A-Za-z0-9]*)(=([A-Z]+))?( |$)'
    while IFS= read -r line; do
        [[ $line =~ $re ]] || continue
        _vaultrix_cli_options+=("${BASH_REMATCH[3]}")
        _vaultrix_cli_values[${BASH_REMATCH[3]}]=${BASH_REMATCH[5]}
        if [[ -n ${BASH_REMATCH[2]} ]]; then
            _vaultrix_cli_options+=("-${BASH_REMATCH[2]}")
            _vaultrix_cli_values[-${BASH_REMATCH[2]}]=${BASH_REMATCH[5]}
        fi
    done <<<"$1"
}

# Fills COMPREPLY with what a value of placeholder $1 of command $3 can be, starting with $2.
_vaultrix_cli_complete_value()
{
    local placeholder=$1 cur=$2 command=$3 line name
    # A path as typed may still carry shell quoting; it is matched without it.
    case $cur in
        \'*) cur=${cur#\'} ;;
        \"*) cur=${cur#\"} ;;
        *) cur=${cur//\\/} ;;
    esac
    case $placeholder in
        NAME)
            # A new pair's name must not be one already stored: nothing to offer.
            [[ $command == generate || $command == import ]] && return 0
            # Pair names are letters, digits and underscores: nothing to quote.
            while IFS= read -r line; do
                name=${line#*  }
                [[ $line == *"  "* && $name == "$cur"* ]] && COMPREPLY+=("$name")
            done < <("$_vaultrix_cli_program" keys 2>/dev/null)
            ;;
        DIR)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            ;;
        FILE | PATH | REPORT)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
    esac
}

_vaultrix_cli()
{
    local _vaultrix_cli_program=$1
    local cur=${COMP_WORDS[COMP_CWORD]} word i
    COMPREPLY=()

    # The words before the current one, with "--key" "=" "NAME" (bash splits at "=") joined
    # back into one.
    local -a args=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == "=" && ${#args[@]} -gt 0 && ${args[-1]} == --* ]]; then
            if ((i + 1 < COMP_CWORD)); then
                args[-1]+="=${COMP_WORDS[i + 1]}"
                ((i++))
            else
                args[-1]+="="
            fi
            continue
        fi
        args+=("$word")
    done
    if [[ $cur == "=" && ${#args[@]} -gt 0 && ${args[-1]} == --* ]]; then
        args[-1]+="="
        cur=
    fi

    local -a _vaultrix_cli_options=()
    local -A _vaultrix_cli_values=()
    _vaultrix_cli_read_options "$("$_vaultrix_cli_program" --help 2>/dev/null)"

    # The command is the first word that is not an option (or the word after "--").
    local command= first=0
    for ((i = 0; i < ${#args[@]}; i++)); do
        word=${args[i]}
        if [[ $word == -- ]]; then
            command=${args[i + 1]-}
            first=$((i + 2))
            break
        fi
        if [[ $word != -* ]]; then
            command=$word
            first=$((i + 1))
            break
        fi
        [[ -n ${_vaultrix_cli_values[$word]-} ]] && ((i++))
    done
    if [[ -z $command || $first -gt ${#args[@]} ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "${_vaultrix_cli_options[*]}" -- "$cur")
        else
            local commands
            commands=$("$_vaultrix_cli_program" --help 2>/dev/null |
                sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return 0
    fi

    local help
    help=$("$_vaultrix_cli_program" "$command" --help 2>/dev/null) || return 0
    _vaultrix_cli_options=()
    _vaultrix_cli_values=()
    _vaultrix_cli_read_options "$help"

    # The operands of the "Usage:" line, options and their values left out; one ending in
    # "..." repeats.
    local -a operands=()
    local -a usage
    read -r -a usage <<<"$(sed -n 's/^Usage: //p' <<<"$help")"
    for ((i = 2; i < ${#usage[@]}; i++)); do
        word=${usage[i]//[\[\]]/}
        if [[ $word == -* ]]; then
            [[ -n ${_vaultrix_cli_values[${word%%=*}]-} && $word != *=* ]] && ((i++))
            continue
        fi
        operands+=("$word")
    done

    # Walks the command's arguments: how many operands are given, and whether the last word
    # is an option still waiting for its value.
    local count=0 pending= ended= letter j
    for ((i = first; i < ${#args[@]}; i++)); do
        word=${args[i]}
        pending=
        if [[ -n $ended || $word == - || $word != -* ]]; then
            ((count++))
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == --* ]]; then
            if [[ $word == *= ]]; then
                pending=${_vaultrix_cli_values[${word%=}]-}
            elif [[ $word != *=* ]]; then
                pending=${_vaultrix_cli_values[$word]-}
            fi
        else
            # A cluster of short options such as -vk: the first that takes a value ends it.
            for ((j = 1; j < ${#word}; j++)); do
                letter=-${word:j:1}
                if [[ -n ${_vaultrix_cli_values[$letter]-} ]]; then
                    ((j + 1 == ${#word})) && pending=${_vaultrix_cli_values[$letter]}
                    break
                fi
            done
        fi
    done

    if [[ -n $pending ]]; then
        _vaultrix_cli_complete_value "$pending" "$cur" "$command"
    elif [[ -z $ended && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_vaultrix_cli_options[*]}" -- "$cur")
    elif ((${#operands[@]} > 0)); then
        local operand=${operands[-1]}
        ((count < ${#operands[@]})) && operand=${operands[count]}
        if [[ $count -lt ${#operands[@]} || $operand == *... ]]; then
            _vaultrix_cli_complete_value "${operand%...}" "$cur" "$command"
        fi
    fi
    return 0
}
complete -F _vaultrix_cli vaultrix-cli
