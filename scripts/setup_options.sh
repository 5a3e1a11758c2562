# Sourced: the checks of the setup program's options made by make_setup.sh (which can be run alone); the release
# command checks the same in release/options.py, before it does anything.
# setup_options_problem PUBLISHER PKCS12 PASSWORD_FILE [URL] prints what is wrong with them, nothing when all is
# well.
setup_options_problem() {
    local publisher=$1 pkcs12=$2 password_file=$3 url=${4-}
    # The name and the address go into the installer's script as they are: a quote or a dollar sign would be read
    # as script.
    case $publisher in *[\"\$]* | *[[:cntrl:]]*) echo "--publisher takes no \", \$ or control character"; return ;; esac
    case $url in *[\"\$]* | *[[:cntrl:]]*) echo "--url takes no \", \$ or control character"; return ;; esac
    [ -n "$pkcs12" ] || [ -n "$password_file" ] || return 0
    if [ -z "$pkcs12" ] || [ -z "$password_file" ]; then
        echo "--sign-pkcs12 and --sign-password-file go together"
    elif [ ! -f "$pkcs12" ] || [ ! -r "$pkcs12" ]; then
        echo "--sign-pkcs12 $pkcs12 is no readable file"
    elif [ ! -f "$password_file" ] || [ ! -r "$password_file" ]; then
        echo "--sign-password-file $password_file is no readable file"
    fi
}
