#!/usr/bin/env bash
# Malformed input for the tools, made by deterministic random mutation of good
# input: byte changes, truncations, deleted, duplicated and swapped lines,
# values of the wrong type and stray punctuation.
#   - level sources (levels/default.json) through `quorl-level build`;
#   - compiled levels (bin/level.boo) through `quorl-level check` and `dump`;
#   - key scripts (levels/*.keys) through `quorl-shot LEVEL --play`;
# and inputs made to exhaust time or memory, which must be refused (or run) in
# bounded time and memory.
# Every run must end by itself with status 0, or 1..127 with a message naming
# the tool on stderr; never by a signal or a sanitizer report. A run that fails
# leaves no file behind; one that succeeds leaves exactly its output.
# Usage: tools_malformed.sh <bin dir> <source dir> [runs per group]
# MALFORMED_VERBOSE=1 prints the first line of every run's message.
set -u
BIN=$1
SRC=$2
RUNS=${3:-80}
LEVEL_TOOL=$BIN/quorl-level
SHOT=$BIN/quorl-shot
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# In a sanitizer build a report must end the process with a signal (and is
# looked for on stderr as well), never with an ordinary exit status.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}abort_on_error=1:halt_on_error=1:print_stacktrace=1"
export LC_ALL=C

for f in "$LEVEL_TOOL" "$SHOT" "$BIN/level.boo" "$SRC/levels/default.json"; do
    [ -e "$f" ] || { echo "FAIL: missing $f"; exit 1; }
done
KEYS=$(ls "$SRC"/levels/*.keys 2>/dev/null | head -n 2)
[ -n "$KEYS" ] || { echo "FAIL: no key script in $SRC/levels"; exit 1; }

# mutate SEED KIND IN OUT: one to three mutations of a text file. KIND "json"
# or "keys" chooses the replacement values.
mutate() {
    awk -v seed="$1" -v kind="$2" '
    BEGIN { srand(seed); RS = "\001"; }
    { text = text $0 }
    function rnd(n) { return int(rand() * n) }
    function nlines(   n, i) {
        n = 0
        for (i = 1; i <= length(text); i++) if (substr(text, i, 1) == "\n") n++
        return n
    }
    # Start and end of line k (1-based) of text.
    function line_span(k,   i, n, s) {
        s = 1; n = 1
        for (i = 1; i <= length(text) && n < k; i++)
            if (substr(text, i, 1) == "\n") { n++; s = i + 1 }
        LS = s
        LE = index(substr(text, s), "\n")
        LE = LE ? s + LE - 1 : length(text) + 1
    }
    function value_for(   r) {
        if (kind == "keys") {
            r = rnd(12)
            return r == 0 ? "-5" : r == 1 ? "4294967296" : r == 2 ? "0x" : r == 3 ? "1.5" : \
                   r == 4 ? "0xffffffff" : r == 5 ? "+" : r == 6 ? "forward++run" : \
                   r == 7 ? "jump+" : r == 8 ? "none none" : r == 9 ? "0x4000" : \
                   r == 10 ? "99999999999999999999" : "bogus"
        }
        r = rnd(16)
        return r == 0 ? "\"x\"" : r == 1 ? "null" : r == 2 ? "[]" : r == 3 ? "{}" : \
               r == 4 ? "true" : r == 5 ? "-1e308" : r == 6 ? "1e999" : r == 7 ? "-0" : \
               r == 8 ? "99999999999" : r == 9 ? "0.5" : r == 10 ? "-7" : r == 11 ? "[[0,0]]" : \
               r == 12 ? "\"\"" : r == 13 ? "65536" : r == 14 ? "[1,2,3]" : "{\"a\":1}"
    }
    function wrong_type(   k, line, pat, pos, len, tries, s, m) {
        pat = kind == "keys" ? "[0-9A-Za-z+-]+" : "(-?[0-9][0-9.eE+-]*|\"[^\"]*\"|\\[|\\{|true|false)"
        for (tries = 0; tries < 20; tries++) {
            k = 1 + rnd(nlines() + 1)
            line_span(k)
            line = substr(text, LS, LE - LS)
            # The n-th match of the pattern in the line, n random.
            pos = 0; len = 0; s = 1; m = 0
            while (match(substr(line, s), pat)) {
                m++
                if (rnd(m) == 0) { pos = s + RSTART - 1; len = RLENGTH }
                s += RSTART + RLENGTH - 1
                if (s > length(line)) break
            }
            if (!pos) continue
            text = substr(text, 1, LS + pos - 2) value_for() substr(text, LS + pos - 1 + len)
            return
        }
    }
    # Replaces a number of a random line by another one: zero, negative, tiny,
    # huge, just past a power of two; the text stays well formed.
    function other_number(   k, line, pos, len, s, m, tries, r, v) {
        for (tries = 0; tries < 20; tries++) {
            line_span(1 + rnd(nlines() + 1))
            line = substr(text, LS, LE - LS)
            pos = 0; s = 1; m = 0
            while (match(substr(line, s), /-?[0-9][0-9.]*/)) {
                m++
                if (rnd(m) == 0) { pos = s + RSTART - 1; len = RLENGTH }
                s += RSTART + RLENGTH - 1
                if (s > length(line)) break
            }
            if (!pos) continue
            r = rnd(14)
            v = r == 0 ? "0" : r == 1 ? "-1" : r == 2 ? "1" : r == 3 ? "3" : r == 4 ? "100000" : \
                r == 5 ? "1000000000" : r == 6 ? "2147483648" : r == 7 ? "0.0001" : \
                r == 8 ? "-100000" : r == 9 ? "4294967295" : r == 10 ? "255" : \
                r == 11 ? "256" : r == 12 ? "65" : "1e38"
            if (kind == "keys" && r >= 4 && r <= 6) v = "2000"   # keep the walks short
            text = substr(text, 1, LS + pos - 2) v substr(text, LS + pos - 1 + len)
            return
        }
    }
    function one(   r, p, c, k, k2, a, b, la, lb) {
        r = rnd(10)
        if (r == 0) {                      # change a byte
            p = 1 + rnd(length(text))
            c = substr("{}[],:\"0123456789.-+ \n#xe", 1 + rnd(26), 1)
            if (rnd(4) == 0) c = sprintf("%c", 128 + rnd(128))
            text = substr(text, 1, p - 1) c substr(text, p + 1)
        } else if (r == 1) {               # truncate
            text = substr(text, 1, rnd(length(text)))
        } else if (r == 2) {               # delete a line
            line_span(1 + rnd(nlines() + 1))
            text = substr(text, 1, LS - 1) substr(text, LE + 1)
        } else if (r == 3) {               # duplicate a line
            line_span(1 + rnd(nlines() + 1))
            text = substr(text, 1, LE) substr(text, LS, LE - LS) "\n" substr(text, LE + 1)
        } else if (r == 4) {               # swap two lines
            k = 1 + rnd(nlines() + 1); k2 = 1 + rnd(nlines() + 1)
            if (k > k2) { a = k; k = k2; k2 = a }
            if (k == k2) return
            line_span(k); a = LS; la = substr(text, LS, LE - LS)
            line_span(k2); b = LS; lb = substr(text, LS, LE - LS)
            text = substr(text, 1, a - 1) lb substr(text, a + length(la), b - a - length(la)) \
                   la substr(text, b + length(lb))
        } else if (r == 5 || r == 6) {     # a value of the wrong type
            wrong_type()
        } else if (r == 7) {               # stray punctuation
            p = 1 + rnd(length(text) + 1)
            text = substr(text, 1, p - 1) substr(",]}[{:\"", 1 + rnd(7), 1) substr(text, p)
        } else {                           # a number out of its range
            other_number()
        }
    }
    END {
        n = 1 + rnd(3)
        for (i = 0; i < n; i++) one()
        printf "%s", text
    }' "$3" > "$4"
}

# mutate_bin SEED IN OUT: one to three byte changes or truncations of a binary
# file, mostly within its first 16 KiB (the map part, before the textures).
mutate_bin() {
    local size pos n k
    RANDOM=$1
    cp "$2" "$3"
    n=$((1 + RANDOM % 3))
    for ((k = 0; k < n; k++)); do
        size=$(stat -c %s "$3")
        [ "$size" -gt 0 ] || return 0
        pos=$(((RANDOM * 32768 + RANDOM) % size))
        [ $((RANDOM % 4)) -ne 0 ] && [ "$size" -gt 16384 ] && pos=$((pos % 16384))
        if [ $((RANDOM % 5)) -eq 0 ]; then
            truncate -s "$pos" "$3"
        else
            printf "$(printf '\\x%02x' $((RANDOM % 256)))" |
                dd of="$3" bs=1 seek="$pos" conv=notrunc status=none
        fi
    done
}

# check_run NAME MESSAGE STATUS ERRFILE: the status of one run, and on failure
# a message matching MESSAGE (a grep pattern) in ERRFILE.
check_run() {
    local name=$1 tool=$2 st=$3 err=$4
    [ -n "${MALFORMED_VERBOSE:-}" ] && echo "$name: status $st: $(head -n 1 "$err")"
    if [ "$st" -ge 124 ]; then
        fail "$name: ended with status $st$( [ "$st" -eq 124 ] && echo ' (timed out)')"
        sed -n 1,15p "$err"
        return 1
    fi
    if grep -qE 'Sanitizer|runtime error:' "$err"; then
        fail "$name: sanitizer report"
        sed -n 1,15p "$err"
        return 1
    fi
    if [ "$st" -ne 0 ] && ! grep -qE "$tool" "$err"; then
        fail "$name: status $st without a message ($tool)"
        sed -n 1,5p "$err"
        return 1
    fi
    return 0
}

# only_file NAME DIR FILE STATUS: after a failed run DIR is empty; after a good
# one it holds FILE alone (no temporary left beside it), and FILE is not empty.
only_file() {
    local name=$1 dir=$2 file=$3 st=$4 left
    left=$(ls -A "$dir")
    if [ "$st" -ne 0 ]; then
        [ -z "$left" ] || fail "$name: failed with status $st but left: $left"
    else
        [ "$left" = "$file" ] || fail "$name: succeeded but the output directory holds: '$left'"
        [ -s "$dir/$file" ] || fail "$name: succeeded with an empty $file"
    fi
}

refused=0 accepted=0

# --- level sources through the compiler --------------------------------------
for ((i = 1; i <= RUNS; i++)); do
    src=$T/src.json out=$T/out
    mutate $((1000 + i)) json "$SRC/levels/default.json" "$src"
    rm -rf "$out"; mkdir "$out"
    timeout 60 "$LEVEL_TOOL" build "$src" -o "$out/level.boo" > "$T/stdout" 2> "$T/stderr"
    st=$?
    name="build, mutation seed $((1000 + i))"
    check_run "$name" quorl-level: $st "$T/stderr" || continue
    only_file "$name" "$out" level.boo $st
    if [ $st -eq 0 ]; then
        accepted=$((accepted + 1))
        # What the compiler accepts, the checker reads without a crash.
        timeout 60 "$LEVEL_TOOL" check "$out/level.boo" > "$T/stdout" 2> "$T/stderr"
        st=$?
        cat "$T/stdout" >> "$T/stderr"
        check_run "check of the level built from seed $((1000 + i))" 'quorl-level:|problem' $st \
            "$T/stderr"
    else
        refused=$((refused + 1))
    fi
done

# --- compiled levels through the checker and the dumper ----------------------
for ((i = 1; i <= RUNS / 2; i++)); do
    boo=$T/bad.boo out=$T/out
    mutate_bin $((2000 + i)) "$BIN/level.boo" "$boo"
    # check reports a level's problems on stdout, with status 1.
    timeout 60 "$LEVEL_TOOL" check "$boo" > "$T/stdout" 2> "$T/stderr"
    st=$?
    cat "$T/stdout" >> "$T/stderr"
    check_run "check, mutation seed $((2000 + i))" 'quorl-level:|problem' $st "$T/stderr"
    rm -rf "$out"; mkdir "$out"
    timeout 60 "$LEVEL_TOOL" dump "$boo" -o "$out/level.json" > "$T/stdout" 2> "$T/stderr"
    st=$?
    name="dump, mutation seed $((2000 + i))"
    check_run "$name" quorl-level: $st "$T/stderr" && only_file "$name" "$out" level.json $st
    [ $st -eq 0 ] && accepted=$((accepted + 1)) || refused=$((refused + 1))
done

# --- key scripts through scripted play ----------------------------------------
i=0
for keys in $KEYS; do
    for ((j = 1; j <= RUNS; j++)); do
        i=$((i + 1))
        script=$T/script.keys out=$T/out
        mutate $((3000 + i)) keys "$keys" "$script"
        rm -rf "$out"; mkdir "$out"
        timeout 60 "$SHOT" "$BIN/level.boo" --play "$script" --out "$out/last.png" \
            > "$T/stdout" 2> "$T/stderr"
        st=$?
        name="play, mutation seed $((3000 + i)) of $(basename "$keys")"
        check_run "$name" quorl-shot: $st "$T/stderr" || continue
        only_file "$name" "$out" last.png $st
        if [ $st -eq 0 ]; then
            accepted=$((accepted + 1))
            grep -q '^eye=' "$T/stdout" || fail "$name: succeeded without the final line"
        else
            refused=$((refused + 1))
        fi
    done
done

# --- inputs that once crashed a tool, hung it or were passed as good ----------
# hostile NAME STATUS PATTERN COMMAND...: COMMAND ends by itself with STATUS
# and, on stdout or stderr, a line matching PATTERN.
hostile() {
    local name=$1 want=$2 pat=$3 st
    shift 3
    timeout 60 "$@" >"$T/stdout" 2>"$T/stderr"
    st=$?
    cat "$T/stdout" >>"$T/stderr"
    check_run "$name" "$pat" $st "$T/stderr" || return
    [ $st -eq "$want" ] || { fail "$name: status $st, not $want"; sed -n 1,5p "$T/stderr"; return; }
    grep -qE "$pat" "$T/stderr" || { fail "$name: no line matching '$pat'"; sed -n 1,5p "$T/stderr"; }
}
# flip_bit IN OUT OFFSET: IN with bit 0 of the byte at OFFSET flipped.
flip_bit() {
    local b
    cp "$1" "$2"
    b=$(od -An -tu1 -j "$3" -N1 "$1" | tr -d ' ')
    printf "$(printf '\\x%02x' $((b ^ 1)))" | dd of="$2" bs=1 seek="$3" conv=notrunc status=none
}
flip_bit "$SRC/tests/fuzz/corpus/tiny.boo" "$T/nonsolid.boo" 80
hostile "check of a wall without its solid bit" 1 "without its solid bit" \
    "$LEVEL_TOOL" check "$T/nonsolid.boo"
# Inputs made to exhaust time or memory. A level file that says 50 000 000
# clusters and is as long as they need (250 MB of zeros, sparse on disk) is
# refused at the count, not after allocating gigabytes for it.
{ printf 'MOOB\012\000\000\000'; head -c 12 /dev/zero; printf '\200\360\372\002'; } > "$T/sparse.boo"
truncate -s $((24 + 50000000 * 5 + 4 + 768 + 4)) "$T/sparse.boo"
hostile "a level that claims 50 million clusters" 1 "too many records in the header: 50000000 clusters" \
    "$SHOT" "$T/sparse.boo" --out "$T/x.png"
hostile "a key script read from /dev/zero" 1 "key script '/dev/zero' is larger than 16 MiB" \
    "$SHOT" "$BIN/level.boo" --play /dev/zero
# A key script of a million lines, a tick each: scripted play takes time in
# proportion to the script, not to its square. The bound is on the processor
# time, which other work on the machine does not stretch: a second or two, in
# the sanitizer build too, where a rescan of the script at each frame takes
# minutes.
awk 'BEGIN { for (i = 0; i < 1000000; i++) print i, (i % 400 < 200 ? "forward" : "left") }' > "$T/million.keys"
hostile "a million-line key script" 0 "^eye=" \
    bash -c 'ulimit -t 20 && exec "$@"' _ "$SHOT" "$BIN/level.boo" --play "$T/million.keys"
# A failed allocation is one line, under an address-space limit that leaves
# room to start but not to read 15 MB of comment (only without the
# sanitizers, whose allocator cannot start under such a limit).
if ! grep -q __asan_init "$SHOT"; then
    head -c 15000000 /dev/zero | tr '\0' '#' > "$T/comment.keys"
    hostile "a failed allocation" 1 "^quorl-shot: out of memory$" \
        bash -c 'ulimit -v 20000 && exec "$@"' _ "$SHOT" "$BIN/level.boo" --play "$T/comment.keys"
fi
# Standard output that cannot be written is a failure.
hostile "scripted play into a full device" 1 "quorl-shot: cannot write to standard output" \
    bash -c 'exec "$@" > /dev/full' _ "$SHOT" "$BIN/level.boo" --play "$SRC/levels/walk.keys"
[ ! -e "$T/x.png" ] || fail "a refused level left its output"

# Values the file's floats cannot tell apart are refused in every build.
room_with() {
    printf '{"start": [%s], "clusters": [{"sectors": [{"contours": [[%s]]}]}]}' "$1" "$2"
}
room_with "500, 500" "[0,0],[1e-300,0],[1000,1000],[0,1000]" >"$T/tiny.json"
hostile "a point 1e-300 from its neighbour" 1 "repeats the one before it" \
    "$LEVEL_TOOL" build "$T/tiny.json" -o "$T/tiny.boo"
room_with "16777216, 500" "[16776216,0],[16777216,0],[16777217,0],[16777217,1000],[16776216,1000]" >"$T/far.json"
hostile "points 16777216 and 16777217" 1 "repeats the one before it" \
    "$LEVEL_TOOL" build "$T/far.json" -o "$T/far.boo"
# 255 noise textures of 4096 x 4096: refused before any is made.
awk 'BEGIN { printf "{\"start\": [500, 500], \"textures\": ["
             for (i = 0; i < 255; i++)
                 printf "%s{\"name\": \"t%d\", \"generator\": \"noise\", \"size\": 4096}", i ? "," : "", i
             print "], \"clusters\": [{\"sectors\": [{\"contours\": [[[0,0],[1000,0],[1000,1000],[0,1000]]]}]}]}" }' \
    >"$T/texels.json"
hostile "255 textures of 4096 x 4096" 1 "textures\\[4\\]: the textures up to this one hold .* texels, more than" \
    "$LEVEL_TOOL" build "$T/texels.json" -o "$T/texels.boo"
# A contour of a million points fails on its length, before any pairwise check.
awk 'BEGIN { printf "{\"start\": [1, 1], \"clusters\": [{\"sectors\": [{\"contours\": [["
             for (i = 0; i < 1000000; i++) printf "%s[%d,%d]", i ? "," : "", i, (i % 2) * 1000
             print "]]}]}]}" }' >"$T/long.json"
hostile "a contour of a million points" 1 "contours\\[0\\]: the contour has 1000000 lines, more than 256" \
    "$LEVEL_TOOL" build "$T/long.json" -o "$T/long.boo"
# Memory running out is one line and status 1 (not under the sanitizers,
# whose shadow memory a limit on the address space does not allow).
if ! ldd "$LEVEL_TOOL" 2>/dev/null | grep -q 'lib[at]san'; then
    awk 'BEGIN { printf "{\"start\": [500, 500], \"textures\": ["
                 for (i = 0; i < 2; i++)
                     printf "%s{\"name\": \"t%d\", \"generator\": \"noise\", \"size\": 4096}", i ? "," : "", i
                 print "], \"clusters\": [{\"sectors\": [{\"contours\": [[[0,0],[1000,0],[1000,1000],[0,1000]]]}]}]}" }' \
        >"$T/big.json"
    hostile "out of memory" 1 "^quorl-level: build .*big.json: out of memory$" \
        bash -c 'ulimit -v 80000 && exec "$@"' - "$LEVEL_TOOL" build "$T/big.json" -o "$T/big.boo"
fi

echo "tools_malformed: $((refused + accepted)) mutated inputs, $refused refused, $accepted accepted"
if [ $refused -eq 0 ] || [ $accepted -eq 0 ]; then
    fail "the mutations should give both refused and accepted inputs"
fi
[ $fails -eq 0 ]
