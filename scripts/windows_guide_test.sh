#!/usr/bin/env bash
# The Windows package's guide as Notepad gets it: docs/windows.md through scripts/windows_guide.sh,
# as scripts/windows.sh makes README-Windows.txt, must be CR LF text in ASCII with no Markdown
# left, links shown as their addresses, prose within 78 columns, every command and settings line
# of the guide intact, and the same bytes in any locale. Then a few made-up pages show the rules
# that the guide alone may not touch, and the refusals, which must stop the package's build.
# Usage: windows_guide_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
convert=$source_dir/scripts/windows_guide.sh
guide=$source_dir/docs/windows.md
rm -rf "$work"
mkdir -p "$work"
export LC_ALL=C
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What Notepad needs, on a converted text $1 made from the Markdown $2.
check_text() {
  local text=$1 markdown=$2
  [[ -s $text ]] || { fail "$text is empty"; return; }
  perl -0777 -ne 'exit(/(?<!\r)\n|\r(?!\n)|[^\r\n]\z/ ? 0 : 1)' "$text" && fail "$text has a line end other than CR LF"
  grep -naP '[^\x20-\x7e\r]' "$text" | head -3 | sed "s|^|$text: not printable ASCII: |" >&2 &&
    fail "$text holds characters other than printable ASCII"
  local plain
  plain=$(tr -d '\r' <"$text")
  # Markdown that would be shown as such: code spans, links, comments, headings, emphasis.
  grep -nE '`|\]\(|<!--|-->|^#|\*\*|(^|[[:space:](])\*[^[:space:]*]|[^[:space:]*]\*($|[[:space:]).,;:])|<https?:' \
    <<<"$plain" | head -3 | sed "s|^|$text: Markdown left: |" >&2 && fail "$text holds Markdown"
  # Prose within 78 columns; a code line (four spaces in) or one long word may be longer.
  grep -nE '^.{79,}$' <<<"$plain" | grep -vE '^[0-9]+:(    | *[^ ]+$)' | head -3 | sed "s|^|$text: too wide: |" >&2 &&
    fail "$text has prose lines wider than 78 columns"
  # Every address the page links to is shown, and every guide it names by its place in the source.
  local address
  while read -r address; do
    grep -qF -- "$address" <<<"$plain" || fail "$text does not show the address $address"
  done < <(grep -oE '\]\(https?://[^)]+\)|<https?://[^>]+>' "$markdown" | sed -E 's/^\]\(|^<//; s/[)>]$//')
  while read -r address; do
    grep -qF -- "(docs/$address)" <<<"$plain" || fail "$text does not name docs/$address"
  done < <(grep -oE '\]\([a-z0-9_-]+\.md' "$markdown" | sed 's/^](//' | sort -u)
  # What the trader types or copies, intact: every code line of the page, as it stands (fenced
  # ones four spaces in).
  local line
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$plain" || fail "$text does not hold the code line: $line"
  done < <(perl -ne 'chomp; if (/^```/) { $f = !$f; next } if ($f) { print "    $_\n"; next }
                     $c = /^    / && ($c || $p eq ""); print "$_\n" if $c; $p = $_' "$markdown")
}

# The guide itself, twice, in two locales: the zip must be the same bytes for every build.
if bash "$convert" "$guide" "$work/README-Windows.txt" 2>"$work/err.txt"; then
  check_text "$work/README-Windows.txt" "$guide"
  LC_ALL=C.UTF-8 bash "$convert" "$guide" "$work/again.txt"
  cmp -s "$work/README-Windows.txt" "$work/again.txt" || fail "two conversions of the guide differ"
  grep -q 'signal-reader for Windows' "$work/README-Windows.txt" || fail "the guide's title is missing"
else
  fail "the guide does not convert: $(cat "$work/err.txt")"
fi

# The rules on a page made up to hold each of them: a code span never broken and quoted when it
# has a space, a comment (of one line and of two) that splits no paragraph, a nested list under
# its parent's text, emphasis in quotes, typography as ASCII, a guide's link and an address.
cat >"$work/rules.md" <<'EOF'
# Title

Run `signal-reader.exe` and wait for `Connected to Telegram.` before you close *the window*,
then the reader <!-- check: one line --> goes on
<!-- check: a comment of
two lines -->
as [the Linux guide](linux.md), [the API page](https://my.telegram.org) and <https://t.me/x> say —
see [Stopping](#stopping).

1. A step that is long enough to need a second line in the text that Notepad shows, surely.
   - an item under it, whose further line is indented
     in the source
2. The next step…

    C:\Users\you\signal-reader.exe --a-long-option-that-goes-past-seventy-eight-columns "C:\path with spaces"
EOF
printf '%s\r\n' 'Title' '=====' '' \
  'Run signal-reader.exe and wait for "Connected to Telegram." before you close' \
  '"the window", then the reader goes on as the Linux guide (docs/linux.md), the' \
  'API page (https://my.telegram.org) and https://t.me/x say -- see Stopping.' '' \
  '1. A step that is long enough to need a second line in the text that Notepad' \
  '   shows, surely.' \
  '   - an item under it, whose further line is indented in the source' \
  '2. The next step...' '' \
  '    C:\Users\you\signal-reader.exe --a-long-option-that-goes-past-seventy-eight-columns "C:\path with spaces"' \
  >"$work/rules.expected"
if bash "$convert" "$work/rules.md" "$work/rules.txt" 2>"$work/err.txt"; then
  cmp -s "$work/rules.txt" "$work/rules.expected" ||
    fail "the made-up page converts otherwise than expected: $(diff <(tr -d '\r' <"$work/rules.expected") <(tr -d '\r' <"$work/rules.txt"))"
  check_text "$work/rules.txt" "$work/rules.md"
else
  fail "the made-up page does not convert: $(cat "$work/err.txt")"
fi

# What the text cannot show stops the conversion, naming the line, so that windows.sh leaves no
# package with a guide that would mislead.
refusals=(
  $'a table|Some text.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n|:3: a table'
  $'a character beyond ASCII|Text\n\nChoose \xe2\x8b\xae, then Export.\n|:3: a character that is not ASCII'
  $'a comment left open|Text <!-- check: forgot to close\n\nmore\n|:3: an HTML comment that is not closed'
  $'a link into the source|See [the code](../app/main.cc).\n|:1: a link to ../app/main.cc'
  $'a lone backtick|Type ` and Enter.\n|:1: a backtick without its pair'
  $'an image|![picture](x.png)\n|:1: an image'
)
for case in "${refusals[@]}"; do
  name=${case%%|*}
  markdown=${case#*|}
  markdown=${markdown%|*}
  expected=${case##*|}
  printf '%s' "$markdown" >"$work/refused.md"
  rm -f "$work/refused.txt"
  if bash "$convert" "$work/refused.md" "$work/refused.txt" 2>"$work/err.txt"; then
    fail "$name: converted instead of refused"
  elif ! grep -qF -- "windows_guide: $work/refused.md$expected" "$work/err.txt"; then
    fail "$name: expected '$expected', got: $(cat "$work/err.txt")"
  fi
  [[ -e $work/refused.txt ]] && fail "$name: a text was left behind"
done

((failures == 0)) || exit 1
echo "windows_guide: the guide converts for Notepad; ${#refusals[@]} refusals hold"
