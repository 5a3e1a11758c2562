# Sourced by the tests that run the release command: where the project, the command and the native tools are,
# and the names the layout gives (the release's own, so no test spells one).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$root/scripts/release.sh
tools=$root/build/native
source "$root/scripts/layout.sh"
read_layout "$tools/check_payload" || exit 1
zip=${layout[zip]} setup=${layout[setup]} translation=${layout[translation]}
