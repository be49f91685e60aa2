#!/usr/bin/env bash
# The review page of a large replay: its size beside the text it shows, and how long headless
# Chromium takes to load it (the DOM dumped after its script ran) and to draw its first screen.
#   bench/review_page.sh [BUILD_DIR] [MESSAGES]     (defaults: build, 100000)
# The size to hold is twice the text shown plus about 300 bytes a row; the load, under 10 s.
# Chromium comes from scripts/bootstrap.sh --bench, which it runs when the browser is missing.
source "$(dirname "$0")/bench_lib.sh" review_page
needs chromium-headless-shell
folder BUILD_DIR "${1:-build}"
build=$(cd "${1:-build}" && pwd)
messages=${2:-100000}
whole_number MESSAGES "$messages"
cmake --build "$build" --target signal-replay generate_export >/dev/null
work=$(mktemp -d /dev/shm/review_page.XXXXXX)
bench_at_exit 'rm -rf "$work"'
cd "$work"
"$build/generate_export" result.json --messages "$messages"
"$build/signal-replay" --report review.html result.json >/dev/null 2>replay.err
[[ -f review.html ]] || fail "signal-replay wrote no review page: $(tail -n 1 replay.err)"
rows=$(grep -c '^<tr class=' review.html || true)
((rows > 0)) || fail "the review page of $messages messages holds no row"
size=$(stat -c %s review.html)
# The text the rows show: their markup dropped, their character references read back.
text=$(sed -n '/^<main id="rows">/,/^<\/main>/p' review.html | sed -e 's/<[^>]*>//g' \
       -e 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&#39;/'"'"'/g; s/&amp;/\&/g' | wc -c)
echo "rows: $rows; page: $size bytes; text shown: $text bytes"
echo "bound, 2 x text + 300 bytes a row: $((2 * text + 300 * rows)) bytes; markup: $(( (size - text) / rows )) bytes a row"
options=(--headless --disable-gpu)
[[ $(id -u) == 0 ]] && options+=(--no-sandbox)  # the sandbox refuses root
seconds() {
  local start=$(date +%s%N) ms
  "$@" >/dev/null 2>"$work/browser.err" || fail "Chromium failed: $(tail -n 1 "$work/browser.err")"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}
for run in 1 2 3; do
  echo "run $run: loaded and its DOM dumped in $(seconds chromium-headless-shell "${options[@]}" --dump-dom "file://$work/review.html") s," \
       "first screen drawn in $(seconds chromium-headless-shell "${options[@]}" --window-size=1280,900 --screenshot="$work/shot.png" "file://$work/review.html") s"
done
echo "Chromium alone, on an empty page: $(seconds chromium-headless-shell "${options[@]}" --dump-dom about:blank) s"
