#!/usr/bin/env bash
# Each built program and library given: its run path has no empty entry (the
# loader reads one as the working folder, so a library planted in the folder
# a program runs in would be loaded). Exit 77 (skipped) without readelf.
command -v readelf >/dev/null || { echo "readelf not installed: skipped"; exit 77; }
status=0
for f in "$@"; do
  path=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  case ":$path:" in
    *::*) if [ -n "$path" ]; then echo "$f: run path '$path' has an empty entry"; status=1; fi ;;
  esac
done
exit $status
