# bash completion for quorvex-cli: its commands, each command's options, the
# field names after --set, and the ports present now after --port (as
# `quorvex-cli ports` lists them: COM names and device paths).

_quorvex_cli()
{
    local cur prev command
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    command=${COMP_WORDS[1]}

    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "ports read write send station report --help --version" -- "$cur"))
        return
    fi

    case $prev in
        -p|--port)
            local ports
            ports=$(quorvex-cli ports 2>/dev/null | awk '{ print $1; print $2 }')
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            return ;;
        --set)
            local fields="com1.baud= com1.parity= com2.baud= com2.parity= com3.baud= com3.parity= com4.baud= com4.parity= timeout= interval="
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -W "$fields" -- "$cur"))
            return ;;
        --from|--log)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -w|--wait|--reply-ms|--station)
            return ;;
    esac

    local options
    case $command in
        ports) options="--json -j" ;;
        read) options="--port -p --wait -w --json -j --trace --log --station" ;;
        write) options="--port -p --wait -w --set --from --json -j --dry-run --trace --log --station" ;;
        send) options="--port -p --wait -w --reply-ms --json -j --trace" ;;
        station) options="--port -p --from --set --log --trace --station" ;;
        report)
            # The record files, and --csv.
            COMPREPLY=($(compgen -W "--csv --help" -- "$cur") $(compgen -f -- "$cur"))
            return ;;
        *) options="--help" ;;
    esac
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
}
complete -F _quorvex_cli quorvex-cli
