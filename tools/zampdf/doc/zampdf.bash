# bash completion for zampdf                                          -*- shell-script -*-
#
# The command first, then by command: its options; images (and PDF files for an output) for
# create, append and replace; PDF files for extract, info, delete and move; folders for demo;
# command names for help. Options that take a value complete nothing after them but the usual
# values of --dpi and the modes of --mode.

_zampdf_commands="create demo extract formats info append replace delete move help"
_zampdf_global_options="--help -h --version -v --quiet -q --verbose --"
_zampdf_create_options="--title --author --subject --keywords --dpi --pdfa --force -f --no-verify --no-sync"
_zampdf_demo_options=""
_zampdf_extract_options="--pages --mode --force -f --strict --password --password-file"
_zampdf_info_options="--json --mode --pages --digest --no-images --strict --password --password-file"
_zampdf_append_options="--at --pdfa --dpi --no-verify --wait --no-sync"
_zampdf_replace_options="--dpi --no-verify --wait --no-sync"
_zampdf_delete_options="--wait --no-sync"
_zampdf_move_options="--to --wait --no-sync"

_zampdf() {
    local cur prev command i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}

    # The command is the first word that is not an option or an option's value.
    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --title | --author | --subject | --keywords | --dpi | --pdfa | --pages | --mode | --at | --to | --wait | --password | --password-file) ((i++)) ;;
        -*) ;;
        *)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done

    case $prev in
    --dpi)
        COMPREPLY=($(compgen -W "72 100 150 200 300 600" -- "$cur"))
        return
        ;;
    --mode)
        COMPREPLY=($(compgen -W "first stack image" -- "$cur"))
        return
        ;;
    --pdfa)
        COMPREPLY=($(compgen -W "1b 2b" -- "$cur"))
        return
        ;;
    --title | --author | --subject | --keywords | --pages | --at | --to | --wait | --password)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        local options=$_zampdf_global_options
        case $command in
        create) options="$options $_zampdf_create_options" ;;
        demo) options="$options $_zampdf_demo_options" ;;
        extract) options="$options $_zampdf_extract_options" ;;
        info) options="$options $_zampdf_info_options" ;;
        append) options="$options $_zampdf_append_options" ;;
        replace) options="$options $_zampdf_replace_options" ;;
        delete) options="$options $_zampdf_delete_options" ;;
        move) options="$options $_zampdf_move_options" ;;
        '') options="$options $_zampdf_create_options $_zampdf_demo_options $_zampdf_extract_options" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
    '')
        COMPREPLY=($(compgen -W "$_zampdf_commands" -- "$cur"))
        ;;
    create | append | replace)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.@(pdf|PDF|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF|png|PNG|pbm|pgm|ppm|pnm)' -- "$cur")
                   $(compgen -d -- "$cur"))
        ;;
    demo)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
    extract | info | delete | move)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.@(pdf|PDF)' -- "$cur") $(compgen -d -- "$cur"))
        ;;
    help)
        COMPREPLY=($(compgen -W "$_zampdf_commands" -- "$cur"))
        ;;
    *)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    esac
}

complete -F _zampdf zampdf
