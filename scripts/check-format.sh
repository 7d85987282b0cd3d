#!/usr/bin/env bash
# Fails when a source, test or benchmark file differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'scripts/*.cpp' 'scripts/*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/kv-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/kv-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/kv-format.$$
  echo "Run: clang-format -i <file> (layout comes from .clang-format)"
  exit 1
fi
rm -f /tmp/kv-format.$$
