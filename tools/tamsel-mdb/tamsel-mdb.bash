# Bash completion for tamsel-mdb: its commands and options, and the table names of the
# database a command was given.
_tamsel_mdb()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "tables schema export sql check copy create import compact --help --version" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}
    case $prev in
    --delimiter | --param) return ;;
    --quote) mapfile -t COMPREPLY < <(compgen -W "minimal all none" -- "$cur"); return ;;
    --insert) mapfile -t COMPREPLY < <(compgen -W "sqlite postgres mysql" -- "$cur"); return ;;
    --dialect) mapfile -t COMPREPLY < <(compgen -W "access sqlite postgres mysql" -- "$cur"); return ;;
    --encoding) mapfile -t COMPREPLY < <(compgen -W "utf-8 latin1 windows-1252" -- "$cur"); return ;;
    esac
    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
        export) options+=" --mdbtools --no-header --delimiter --quote --json --insert --param" ;;
        schema) options+=" --dialect" ;;
        sql) options+=" --write --param" ;;
        import) options+=" --append --encoding" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # The operands so far, without options and their values.
    local operands=() i word
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --delimiter | --quote | --insert | --dialect | --encoding | --param) ((i++)) ;;
        -*) ;;
        *) operands+=("$word") ;;
        esac
    done
    # The second operand of these commands is a table of the first.
    if [ ${#operands[@]} -eq 1 ]; then
        case $command in
        export | schema | import | copy)
            local database=${operands[0]/#\~/$HOME}
            mapfile -t COMPREPLY < <(tamsel-mdb tables "$database" 2>/dev/null | cut -f1 | while IFS= read -r name; do
                [[ $name == "$cur"* ]] && printf '%s\n' "$name"
            done)
            return
            ;;
        esac
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _tamsel_mdb tamsel-mdb
