#!/usr/bin/env bash
# Removes an installed Sonavelle suite: installed as
# <prefix>/share/sonavelle/uninstall.sh, it unregisters the servers from the
# settings store of the user who runs it, deletes every file the install
# listed in installed-files.txt (only inside its own prefix), refreshes the
# desktop's databases and removes the folders the removal left empty.
# Databases that held only the suite's entries are removed with them, so a
# prefix that was empty before the install is empty again.
# Usage: <prefix>/share/sonavelle/uninstall.sh
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
LIST="$HERE/installed-files.txt"
if [ ! -f "$LIST" ]; then
  echo "uninstall: $LIST is missing; nothing was removed." >&2
  exit 1
fi
# The prefix as the install wrote it: the list names itself last.
RECORDED="$(tail -n 1 "$LIST")"
PREFIX="${RECORDED%/share/sonavelle/installed-files.txt}"
if [ "$PREFIX" = "$RECORDED" ] || [ -z "$PREFIX" ] || [ ! "$LIST" -ef "$RECORDED" ]; then
  echo "uninstall: $LIST was not installed at this place (moved?); nothing was removed." >&2
  exit 1
fi

# The servers first, while their files are still there. The engine's filter
# lists name no file of the install and stay for other copies of the suite.
if [ -z "${DESTDIR:-}" ]; then
  reg="$PREFIX/lib/sonavelle/svregsvr"
  for so in libmorvane libtesquil libbrannoc; do
    if [ -x "$reg" ] && [ -f "$PREFIX/lib/$so.so" ]; then "$reg" -u "$PREFIX/lib/$so.so" || true; fi
  done
  if [ -x "$PREFIX/bin/quorrel" ]; then "$PREFIX/bin/quorrel" -UnregServer || true; fi
fi

declare -A folders=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  # Whatever the list says, nothing outside the prefix is touched.
  case "$file" in
    "$PREFIX"/*) ;;
    *) echo "uninstall: skipping $file (outside $PREFIX)" >&2; continue ;;
  esac
  case "$file" in */../*|*/..) continue ;; esac
  if [ -f "$file" ] || [ -L "$file" ]; then rm -f -- "$file"; fi
  folders["$(dirname -- "$file")"]=1
done < "$LIST"

has_files() { [ -d "$1" ] && [ -n "$(find "$1" -type f "${@:2}" -print -quit)" ]; }

# The MIME database: rebuilt without the suite's types, or removed when the
# suite's package was the only one.
MIME="$PREFIX/share/mime"
if [ -d "$MIME" ]; then
  if has_files "$MIME/packages"; then
    if command -v update-mime-database >/dev/null; then update-mime-database "$MIME" >/dev/null; fi
  else
    for f in mime.cache globs globs2 magic aliases subclasses types icons generic-icons treemagic XMLnamespaces version; do
      rm -f -- "$MIME/$f"
    done
    for media in "$MIME"/*/; do
      [ "$media" = "$MIME/packages/" ] || find "$media" -maxdepth 1 -type f -name '*.xml' -delete
    done
    folders["$MIME/packages"]=1
  fi
  # Media-type folders that held only the suite's types.
  for media in "$MIME"/*/; do folders["${media%/}"]=1; done
fi

APPS="$PREFIX/share/applications"
if [ -d "$APPS" ]; then
  if has_files "$APPS" -name '*.desktop'; then
    if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$APPS"; fi
  else
    rm -f -- "$APPS/mimeinfo.cache"
  fi
fi

HICOLOR="$PREFIX/share/icons/hicolor"
if [ -d "$HICOLOR" ]; then
  if has_files "$HICOLOR" ! -name icon-theme.cache; then
    if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t -f "$HICOLOR" || true; fi
  else
    rm -f -- "$HICOLOR/icon-theme.cache"
  fi
fi

# Folders left empty, from the deepest up to (not including) the prefix.
for folder in "${!folders[@]}"; do
  while [ "$folder" != "$PREFIX" ] && [ "${folder#"$PREFIX"/}" != "$folder" ]; do
    rmdir -- "$folder" 2>/dev/null || break
    folder="$(dirname -- "$folder")"
  done
done
echo "Removed the Sonavelle suite from $PREFIX."
