#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks it as the desktop
# sees it; see CMakeLists.txt. Usage: install_test.sh <build-dir> <source-dir> [cmake]
set -euo pipefail
BUILD="$1"
SRC="$2"
CMAKE="${3:-cmake}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing of the user's: settings, data and temporary files live in WORK.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
export SONAVELLE_HOME="$WORK/settings" TMPDIR="$WORK/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$SONAVELLE_HOME" "$TMPDIR"
unset XDG_DATA_HOME XDG_DATA_DIRS

# A prefix that already holds another program's entry and file type: the
# install adds to its databases and the uninstall must give them back as they
# were.
PREFIX="$WORK/prefix"
mkdir -p "$PREFIX/share/applications" "$PREFIX/share/mime/packages"
cat > "$PREFIX/share/applications/other.desktop" <<'END'
[Desktop Entry]
Type=Application
Name=Other
Exec=other %f
MimeType=text/x-other;
END
cat > "$PREFIX/share/mime/packages/other.xml" <<'END'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-other"><comment>Other</comment><glob pattern="*.other"/></mime-type>
</mime-info>
END
update-mime-database "$PREFIX/share/mime"
update-desktop-database -q "$PREFIX/share/applications"
snapshot() { (cd "$PREFIX" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2); }
BEFORE="$(snapshot)"

"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install"; }

for f in bin/sonavelle bin/plakora bin/quorrel bin/plakora.pdf lib/libmorvane.so lib/libtesquil.so \
         lib/libbrannoc.so lib/liblame_enc.so share/sonavelle/help/index.html share/sonavelle/uninstall.sh \
         share/icons/hicolor/scalable/apps/sonavelle.svg share/icons/hicolor/scalable/apps/plakora.svg \
         share/icons/hicolor/scalable/mimetypes/application-x-plakora-cover.svg share/mime/packages/sonavelle.xml; do
  [ -e "$PREFIX/$f" ] || fail "$f was not installed"
done

# The entries are valid and start the installed programs, files handed over
# as the programs take them (the editor several at once).
desktop-file-validate "$PREFIX/share/applications/sonavelle.desktop" "$PREFIX/share/applications/plakora.desktop" \
  || fail "desktop-file-validate"
grep -qx "Exec=$PREFIX/bin/sonavelle %F" "$PREFIX/share/applications/sonavelle.desktop" || fail "the editor's Exec line"
grep -qx "Exec=$PREFIX/bin/plakora %f" "$PREFIX/share/applications/plakora.desktop" || fail "Plakora's Exec line"
grep -qx "Exec=$PREFIX/bin/plakora -p %f" "$PREFIX/share/applications/plakora.desktop" || fail "Plakora's print action"

# The servers are registered under their installed paths.
python3 - "$SONAVELLE_HOME/hkcr.db" "$PREFIX" <<'END' || fail "the servers are not registered under the prefix"
import sqlite3, sys
db, prefix = sys.argv[1], sys.argv[2]
rows = [r[0] for r in sqlite3.connect(db).execute("select data from vals") if r[0] is not None]
# REG_SZ values are UTF-16LE with a terminating NUL.
def texts(v):
    if isinstance(v, str): return [v]
    out = []
    for enc in ("utf-16-le", "utf-8"):
        try: out.append(v.decode(enc).rstrip("\0"))
        except UnicodeDecodeError: pass
    return out
values = [t for v in rows for t in texts(v)]
for name in ("lib/libmorvane.so", "lib/libtesquil.so", "lib/libbrannoc.so", "bin/quorrel"):
    if not any(v.startswith(prefix + "/" + name) for v in values):
        sys.exit("not registered: " + name)
END

# Fixtures of each type, and copies without an extension whose contents alone
# must tell the type where the format has a mark of its own.
FIX="$WORK/files"
mkdir -p "$FIX"
cp "$SRC/tests/cover/corpus/objects_fields_tracks.cover" "$FIX/x.cover"
cp "$FIX/x.cover" "$FIX/x.covtempl"
cp "$FIX/x.cover" "$FIX/cover-without-extension"
printf '<?xml version="1.0" ?>\n<cdproject>\n    <tracklist />\n</cdproject>\n' > "$FIX/x.cdp"
cp "$FIX/x.cdp" "$FIX/cdp-without-extension"
{ printf 'Sonavelle Effect Chain File'; printf '\x00\x01\x01\x00\x00\x00'; } > "$FIX/x.aec"
cp "$FIX/x.aec" "$FIX/aec-without-extension"
printf '\x01\x02\x03\x04' > "$FIX/x.pre"
sox -n -r 8000 -c 1 -b 16 "$FIX/x.wav" trim 0 0.01

export XDG_DATA_HOME="$PREFIX/share" XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME
while read -r file type; do
  got="$(xdg-mime query filetype "$FIX/$file")"
  [ "$got" = "$type" ] || fail "xdg-mime query filetype $file: $got, expected $type"
done <<'END'
x.cover application/x-plakora-cover
x.covtempl application/x-plakora-template
cover-without-extension application/x-plakora-cover
x.cdp application/x-sonavelle-cdproject
cdp-without-extension application/x-sonavelle-cdproject
x.aec application/x-sonavelle-effect-chain
aec-without-extension application/x-sonavelle-effect-chain
x.pre application/x-sonavelle-preset
x.wav audio/x-wav
END
while read -r type entry; do
  got="$(xdg-mime query default "$type")"
  [ "$got" = "$entry" ] || fail "xdg-mime query default $type: '$got', expected $entry"
  # gio reads the desktop's databases through its own caches, which may
  # still be catching up with the install: asked again a few times before
  # the answer counts.
  named=no
  for attempt in 1 2 3 4 5; do
    gio mime "$type" > "$WORK/gio-mime.txt" 2>&1 || true
    if grep -q "^Default application for .*: $entry\$" "$WORK/gio-mime.txt"; then named=yes; break; fi
  done
  [ "$named" = yes ] || { cat "$WORK/gio-mime.txt" >&2; fail "gio mime $type does not name $entry"; }
done <<'END'
audio/x-wav sonavelle.desktop
audio/flac sonavelle.desktop
application/x-sonavelle-cdproject sonavelle.desktop
application/x-sonavelle-effect-chain sonavelle.desktop
application/x-plakora-cover plakora.desktop
END

# Printing without a window: the page goes to the print service's lp, here a
# stand-in that keeps what it is given; a printer named "offline" refuses.
mkdir -p "$WORK/fakebin" "$WORK/spool"
cat > "$WORK/fakebin/lp" <<END
#!/usr/bin/env bash
n=\$(find "$WORK/spool" -name "*.args" | wc -l)
printf '%s\n' "\$@" > "$WORK/spool/job\$n.args"
for a in "\$@"; do [ "\$a" = offline ] && { echo "lp: The printer or class does not exist." >&2; exit 1; }; done
cp -- "\${@: -1}" "$WORK/spool/job\$n.pdf"
END
chmod +x "$WORK/fakebin/lp"
PLAKORA="$PREFIX/bin/plakora"
run_plakora() { PATH="$WORK/fakebin:$PATH" "$PLAKORA" "$@"; }

run_plakora -p "$FIX/x.cover" || fail "plakora -p"
[ -f "$WORK/spool/job0.pdf" ] || fail "plakora -p handed no file to lp"
head -c 5 "$WORK/spool/job0.pdf" | grep -q '%PDF-' || fail "plakora -p did not print a PDF page"
pages="$(grep -a -c '/Type /Page$\|/Type /Page[^s]' "$WORK/spool/job0.pdf" || true)"
[ "$pages" = 1 ] || fail "plakora -p printed $pages pages"
[ "$(sed -n 1p "$WORK/spool/job0.args")" = "-t" ] || fail "plakora -p did not print on the default printer"

run_plakora -pt "Office Laser" "$FIX/x.cover" || fail "plakora -pt"
[ "$(sed -n 1,2p "$WORK/spool/job1.args" | tr '\n' '|')" = "-d|Office Laser|" ] || fail "plakora -pt chose no printer"
[ -f "$WORK/spool/job1.pdf" ] || fail "plakora -pt printed nothing"

status=0; run_plakora -pt offline "$FIX/x.cover" 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "a refused job answered $status"
status=0; run_plakora -p "$FIX/missing.cover" 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "a missing cover answered $status"
status=0; run_plakora -p 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "plakora -p without a file answered $status"
[ -z "$(find "$TMPDIR" -name 'plakora-*')" ] || fail "a print job's temporary file was left"

# Start-up registration: run from an install the desktop does not see,
# Plakora gives the user's data folder its entry and file types; run from one
# it sees, it writes nothing.
export XDG_DATA_HOME="$WORK/datahome"
run_plakora -p "$FIX/x.cover"
[ -f "$XDG_DATA_HOME/applications/plakora.desktop" ] || fail "no desktop entry written at start-up"
[ -f "$XDG_DATA_HOME/mime/packages/sonavelle.xml" ] || fail "no MIME package written at start-up"
[ "$(xdg-mime query filetype "$FIX/x.cover")" = application/x-plakora-cover ] || fail "the written types are not known"
[ "$(xdg-mime query default application/x-plakora-cover)" = plakora.desktop ] || fail "the written entry is not the default"
export XDG_DATA_HOME="$WORK/datahome2" XDG_DATA_DIRS="$PREFIX/share:/usr/share"
run_plakora -p "$FIX/x.cover"
[ ! -e "$XDG_DATA_HOME/applications" ] && [ ! -e "$XDG_DATA_HOME/mime" ] || fail "start-up wrote entries the desktop had"
unset XDG_DATA_HOME XDG_DATA_DIRS

"$PREFIX/share/sonavelle/uninstall.sh" >/dev/null || fail "uninstall"
AFTER="$(snapshot)"
if [ "$BEFORE" != "$AFTER" ]; then
  diff <(echo "$BEFORE") <(echo "$AFTER") >&2 || true
  fail "the uninstall did not leave the prefix as it was"
fi
echo "install test passed"
