#!/usr/bin/env bash
# Fails when a source file includes a folder above its own floor. Each folder
# of src/ is one library and may include only itself and the folders listed
# for it below; tests/<folder> follows the rule of src/<folder>, and may use
# the fake service and the test support beside it.
#   usage: check-layers.sh [root]   (root holds src/ and tests/; default: the project)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

declare -A allowed=(
  [platform]=""
  [data]="platform"
  [gateway]="platform"
  [sending]="platform data gateway"
  [desktop]="platform data gateway sending"
  [contacts]="platform data gateway sending desktop"
  [messages]="platform data gateway sending desktop contacts"
  [maintenance]="platform data gateway sending desktop"
  [app]="platform data gateway sending desktop contacts messages maintenance"
)

status=0
for top in src tests; do
  [ -d "$root/$top" ] || continue
  for dir in "$root/$top"/*/; do
    folder=$(basename "$dir")
    [ -n "${allowed[$folder]+set}" ] || continue
    ok=" $folder ${allowed[$folder]} "
    [ "$top" = tests ] && ok+=" fakes support "
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      line=${rest%%:*}
      target=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/p' <<<"${rest#*:}")
      [ -n "$target" ] || continue
      # Only the project's own folders are judged; a library header is not one.
      [ -n "${allowed[$target]+set}" ] || [ "$target" = fakes ] || [ "$target" = support ] || continue
      if [[ "$ok" != *" $target "* ]]; then
        echo "${file#"$root"/}:$line: $top/$folder may not include $target/"
        status=1
      fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$dir" 2>/dev/null)
  done
done
exit $status
