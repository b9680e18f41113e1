# Bash completion for ambimux: its commands, their options, and wave files (.wav, .amb)
# where it reads them. When a command gains an option, add it here (to `valued` as well when
# a value follows it) and to the man page; the tests compare both with --help.

_ambimux_files() {
    # $1: "wave" for the inputs, "folder" for folders alone, anything else for any file.
    local name lower
    local -a candidates
    COMPREPLY=()
    if [[ $1 == folder ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
    fi
    mapfile -t candidates < <(compgen -f -- "$cur")
    for name in "${candidates[@]}"; do
        lower=${name,,}
        if [[ $1 != wave || -d $name || $lower == *.wav || $lower == *.amb ]]; then
            COMPREPLY+=("$name")
        fi
    done
}

_ambimux() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' options valued='' i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            join | peak | convert | split | check | info)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    # `options`: all that the command takes; `valued`: those of them followed by a value.
    case $command in
        join)
            options='-h --help -o --output --batch --out-dir -j --jobs --quad --ambix --gain --bits --no-dither --no-metadata --no-sync --normalise --from --capsules --inverted --matrix --radius --hpf --tracks --as-given -q --quiet'
            valued='-o --output --batch --out-dir -j --jobs --gain --bits --from --capsules --matrix --radius --hpf --tracks'
            ;;
        peak) options='-h --help -q --quiet' ;;
        convert)
            options='-h --help -o --output --to --from --bits --no-dither --gain --no-sync --capsules --inverted --matrix --radius --hpf -q --quiet'
            valued='-o --output --to --from --bits --gain --capsules --matrix --radius --hpf'
            ;;
        split)
            options='-h --help -o --output --from --no-sync -q --quiet'
            valued='-o --output --from'
            ;;
        check)
            options='-h --help --from --segment --json --png -q --quiet'
            valued='--from --segment --png'
            ;;
        info) options='-h --help' ;;
        *) options='-h --help --version' ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'join peak convert split check info' -- "$cur")
    elif [[ " $valued " == *" $prev "* ]]; then
        # The output and a matrix may have any name, the batch's are folders; other values
        # are not file names at all.
        case $prev in
            -o | --output | --png | --matrix) _ambimux_files any ;;
            --batch | --out-dir) _ambimux_files folder ;;
        esac
    else
        _ambimux_files wave
    fi
}

complete -o filenames -F _ambimux ambimux
