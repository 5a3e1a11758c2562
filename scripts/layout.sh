# Sourced by scripts and tests that name the payload's files or the game's: the names come from the tools,
#   read_layout CHECK_PAYLOAD    sets layout[KEY]=VALUE for each line of `CHECK_PAYLOAD --layout`
read_layout() {
    declare -gA layout=()
    local key value
    while read -r key value; do layout[$key]=$value; done < <("$1" --layout)
    [ -n "${layout[setup_own_names]:-}" ] || { echo "$1 is older than this script: rebuild it" >&2; return 1; }
}
