#!/usr/bin/env bash
# The suite runner: every *.script of the given folders run as a test of the simulated phone, in
# parallel, with one verdict. What it does and how to use it: help() below and docs/bench.md.
set -uo pipefail
# Paths are taken apart with the shell's own expansions: each program started costs the suite a
# process of its own, before every script.
case "$0" in
*/*) root="$(cd "${0%/*}/.." && pwd)" ;;
*) root="$(cd .. && pwd)" ;;
esac

help() {
    cat <<'EOF'
usage: tools/bench.sh [-j N] [-o OUT] [--junit FILE] [--timeout SECONDS] DIR...

Runs every *.script of the given folders as a test of the simulated phone, in parallel, and
gives one verdict: a progress line while they run, a summary at the end, one JUnit XML report
for the whole suite, and exit code 1 when any script failed (2: nothing to run, bad usage;
3: the report could not be written).

  -j N, --jobs N             scripts at once, 1 to 256 (default: as many as there are CPUs)
  -o OUT, --out OUT          where each script runs, in OUT/FOLDER/NAME/ with its log.txt,
                             trace.txt, junit.xml and stderr.txt (default: out/bench)
  --junit FILE               the suite's report (default: OUT/junit.xml)
  --timeout SECONDS          each script's limit of wall time (default 180; 0: none); a script
                             still running then is stopped, with every process it started,
                             and fails
  -h, --help                 this help
  --                         the end of the options: what follows are folders

An option's value may also follow it after '=' (--junit=FILE, --timeout=60) or, for -j and -o,
at once (-j4). Each script runs headless on the simulated clock in a folder of its own, so that
the files it writes (wavrec.wav) are its own. A NAME.trace beside NAME.script is its golden
trace: the run must give it byte for byte (--compare). QUORVIX names the simulator to run;
without it build/dev's is built and used. More in docs/bench.md.
EOF
}
usage() { # [REASON]
    [ $# -eq 0 ] || echo "tools/bench.sh: $1" >&2
    echo "usage: tools/bench.sh [-j N] [-o OUT] [--junit FILE] [--timeout SECONDS] DIR..." \
        "(--help for more)" >&2
    exit 2
}

jobs="" jobs_given=""
out="out/bench"
report="" report_given=""
limit=180
folders=()
while [ $# -gt 0 ]; do
    option="$1" value="" inline=""
    case "$option" in
    --*=*) value="${option#*=}" option="${option%%=*}" inline=1 ;;
    -j?*) value="${option#-j}" option="-j" inline=1 ;;
    -o?*) value="${option#-o}" option="-o" inline=1 ;;
    esac
    case "$option" in
    -j|--jobs|-o|--out|--junit|--timeout)
        if [ -z "$inline" ]; then
            [ $# -ge 2 ] || usage "$option takes a value"
            value="$2"
            shift
        fi
        case "$option" in
        -j|--jobs) jobs="$value" jobs_given=1 ;;
        -o|--out) out="$value" ;;
        --junit) report="$value" report_given=1 ;;
        --timeout) limit="$value" ;;
        esac
        ;;
    -h|--help)
        [ -z "$inline" ] || usage "$option takes no value"
        help
        exit 0
        ;;
    --) shift; folders+=("$@"); break ;;
    -*) usage "no option $option" ;;
    *) folders+=("$option") ;;
    esac
    shift
done
[ ${#folders[@]} -gt 0 ] || usage "no folder of scripts given"
[ -n "$out" ] || usage "-o takes a folder"
[ -n "$report" ] || [ -z "$report_given" ] || usage "--junit takes a file"
# At most 256 scripts at once: each simulator takes tens of MB, and a larger number is a slip.
max_jobs=256
if [ -z "$jobs_given" ]; then
    jobs="$(nproc 2>/dev/null || echo 2)"
    [ "$jobs" -le "$max_jobs" ] || jobs="$max_jobs"
fi
case "$jobs" in
''|*[!0-9]*|????*) jobs=0 ;;
esac
if [ $((10#$jobs)) -lt 1 ] || [ $((10#$jobs)) -gt "$max_jobs" ]; then
    echo "tools/bench.sh: -j takes a number of scripts at once, 1 to $max_jobs" >&2
    exit 2
fi
jobs=$((10#$jobs))
case "$limit" in
''|*[!0-9]*|???????*) echo "tools/bench.sh: --timeout takes whole seconds, 0 to 999999 (0: no limit)" >&2; exit 2 ;;
esac
limit=$((10#$limit))

if [ -z "${QUORVIX:-}" ]; then
    (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorvix >/dev/null) ||
        { echo "tools/bench.sh: cannot build the simulator" >&2; exit 2; }
    QUORVIX="$root/build/dev/simulator/quorvix"
fi
[ -x "$QUORVIX" ] || { echo "tools/bench.sh: no simulator at $QUORVIX" >&2; exit 2; }
case "$QUORVIX" in
*/*) QUORVIX="$(cd "${QUORVIX%/*}/" && pwd)/${QUORVIX##*/}" ;;
*) QUORVIX="$PWD/$QUORVIX" ;;
esac

# Each folder's scripts run in OUT/KEY/, KEY being the folder's name; a second folder of the same
# name gets NAME-2 (then -3...), a name no other folder has. A folder given twice, under any
# path, is refused: its scripts would run twice in the same folders.
declare -A given_as=() taken=()
resolved=() physical=()
for folder in "${folders[@]}"; do
    [ -d "$folder" ] || { echo "tools/bench.sh: no folder $folder" >&2; exit 2; }
    path="$(cd "$folder" && pwd)" && real="$(cd "$folder" && pwd -P)" ||
        { echo "tools/bench.sh: cannot enter the folder $folder" >&2; exit 2; }
    if [ -n "${given_as[$real]:-}" ]; then
        echo "tools/bench.sh: the folder $folder is given twice (also as ${given_as[$real]})" >&2
        exit 2
    fi
    given_as[$real]="$folder"
    physical+=("$real")
    resolved+=("$path")
    name="${path##*/}"
    taken[${name:-root}]=1
done
declare -A used=([junit.xml]="the report") # the report's default name in OUT
declare -A own_files=() # the suite's scripts and golden traces, resolved -> as found
# Each script with its path, where it runs and what it is called in messages: KEY/NAME.script.
scripts=() dirs=() labels=()
for f in "${!resolved[@]}"; do
    folder="${resolved[f]}"
    key="${folder##*/}"
    key="${key:-root}"
    if [ -n "${used[$key]:-}" ]; then
        n=2
        while [ -n "${used[$key-$n]:-}" ] || [ -n "${taken[$key-$n]:-}" ]; do
            n=$((n + 1))
        done
        echo "tools/bench.sh: the scripts of ${folders[f]} run as $key-$n/ (${used[$key]} is named $key too)" >&2
        key="$key-$n"
    fi
    used[$key]="${folders[f]}"
    while IFS= read -r -d '' script; do
        name="${script##*/}"
        own_files[${physical[f]}/$name]="$script"
        own_files[${physical[f]}/${name%.script}.trace]="${script%.script}.trace"
        scripts+=("$script")
        dirs+=("$key/${name%.script}")
        labels+=("$key/$name")
    done < <(find "$folder" -maxdepth 1 -name '*.script' -type f -print0 | sort -z)
done
total=${#scripts[@]}
[ "$total" -gt 0 ] || { echo "tools/bench.sh: no *.script in ${folders[*]}" >&2; exit 2; }

# OUT must lie apart from every folder of scripts: each run's folder is made afresh, so an OUT
# that is, holds or lies in such a folder would replace files of it. Nor may the report be one of
# the scripts or their golden traces.
within() { [ "$1" = "$2" ] || [ "$2" = / ] || [[ $1 == "$2"/* ]]; }
where="$(realpath -m -- "$out")" || { echo "tools/bench.sh: cannot resolve -o $out" >&2; exit 2; }
for f in "${!physical[@]}"; do
    folder="${physical[f]}"
    if within "$where" "$folder" || within "$folder" "$where"; then
        if [ "$where" = "$folder" ]; then how="is"; elif within "$where" "$folder"; then how="lies in"; else how="holds"; fi
        echo "tools/bench.sh: -o $out $how the folder of scripts ${folders[f]}: its runs would replace files there; choose an OUT apart from it" >&2
        exit 2
    fi
done
if [ -n "$report_given" ]; then
    target="$(realpath -m -- "$report")" || { echo "tools/bench.sh: cannot resolve --junit $report" >&2; exit 2; }
    if [ -n "${own_files[$target]:-}" ]; then
        echo "tools/bench.sh: --junit $report is ${own_files[$target]} of the suite" >&2
        exit 2
    fi
fi

# The report is written at the end: a path that cannot take it is found at the start, with the
# system's reason (the shell's message ends with it), and a file this check made is removed.
check_report() {
    local was_there="" reason
    [ -e "$report" ] && was_there=1
    if ! reason="$({ : >>"$report"; } 2>&1)"; then
        echo "tools/bench.sh: cannot write the report $report: ${reason##*: }" >&2
        exit 2
    fi
    [ -n "$was_there" ] || rm -f -- "$report"
}
[ -z "$report_given" ] || check_report
mkdir -p "$out" || exit 2
out="$(cd "$out" && pwd)"
report="${report:-$out/junit.xml}"
[ -n "$report_given" ] || check_report
for i in "${!dirs[@]}"; do
    dirs[i]="$out/${dirs[i]}"
done

# Whether a process of the group PGID still runs: one that has ended but not yet been reaped by
# its new parent (a zombie) does not count. /proc is read only when the group is there at all.
running() {
    local stat fields state
    kill -0 -- "-$1" 2>/dev/null || return 1
    for stat in /proc/[0-9]*/stat; do
        IFS= read -r fields <"$stat" 2>/dev/null || continue
        fields="${fields##*) }" # after the command's name, which may hold spaces: state ppid pgrp
        state="${fields%% *}"
        fields="${fields#* }"
        fields="${fields#* }"
        [ "${fields%% *}" != "$1" ] || [ "$state" = Z ] || return 0
    done
    return 1
}

# Starts script I in the background, in a folder made afresh. timeout(1) runs the simulator in a
# process group of its own and, at the limit, stops that whole group: SIGTERM, then SIGKILL
# after a grace of a few seconds; its exit code then says so (124, or 137 after the SIGKILL).
# The job itself is a shell that waits for timeout and always exits with a code: a job ended by
# a signal would be dropped from the jobs that `wait -n` waits for. A SIGTERM to that shell is
# passed on to timeout, which passes it on to the group; when timeout has ended, the shell stops
# what is left of the group.
declare -A index_of=() # the process of a running script's job -> its I
started=()
grace=5
start() {
    local i="$1" script="${scripts[$1]}" dir="${dirs[$1]}"
    local arguments=(--headless --clock sim --script "$script" --script-name "${labels[i]}"
        --log log.txt --trace trace.txt --junit junit.xml)
    [ -f "${script%.script}.trace" ] && arguments+=(--compare "${script%.script}.trace")
    (
        child="" stopped=""
        trap 'stopped=1; [ -z "$child" ] || kill -TERM "$child" 2>/dev/null' TERM
        if [ -e "$dir" ] || [ -L "$dir" ]; then
            rm -rf "$dir" || exit
        fi
        mkdir -p "$dir" && cd "$dir" || exit
        # The script's reference pictures (NAME.references/ beside it) are files of its folder.
        references="${script%.script}.references"
        if [ -d "$references" ]; then
            cp -R -P "$references" "${references##*/}" || exit
        fi
        [ -z "$stopped" ] || exit 143
        exec 2>/dev/null # the shell's own notice of a child ended by a signal: its code says it
        DISPLAY= WAYLAND_DISPLAY= timeout --kill-after="$grace" "$limit" "$QUORVIX" \
            "${arguments[@]}" </dev/null >stdout.txt 2>stderr.txt &
        child=$!
        [ -z "$stopped" ] || kill -TERM "$child"
        while :; do
            stopped=""
            wait "$child"
            rc=$?
            # A wait cut short by the trap returns above 128 with the child still running.
            [ -n "$stopped" ] && [ "$rc" -gt 128 ] || break
        done
        # timeout waits for the simulator only: what is left of the group (a process it left
        # running, or one still dying of the signal) is stopped the same way and waited for,
        # so that nothing of the script outlives its job.
        if running "$child"; then
            kill -TERM -- "-$child" 2>/dev/null
            for ((tick = 0; tick < grace * 10; tick++)); do
                running "$child" || exit "$rc"
                sleep 0.1
            done
            kill -KILL -- "-$child" 2>/dev/null
            for ((tick = 0; tick < 50; tick++)); do
                running "$child" || exit "$rc"
                sleep 0.1
            done
        fi
        exit "$rc"
    ) &
    index_of[$!]="$i"
    started[i]="$EPOCHSECONDS"
}

# Interrupted (Ctrl+C, a CI's cancel): each running script's group is stopped as at its limit,
# and the suite ends once they all have, with no report.
stop_all() { # SIGNAL EXIT-CODE
    trap '' INT TERM HUP
    [ "${#index_of[@]}" -eq 0 ] || kill -TERM "${!index_of[@]}" 2>/dev/null
    wait
    [ -t 2 ] && echo >&2
    echo "tools/bench.sh: stopped by SIG$1 after $finished of $total scripts; the running ones were stopped, no report written" >&2
    exit "$2"
}
trap 'stop_all INT 130' INT
trap 'stop_all TERM 143' TERM
trap 'stop_all HUP 129' HUP

# The summary and the report, a part for each script made as soon as it has ended, while the
# others run (and read without starting a program for a script that passed): its FAILED lines,
# shown at the end in the scripts' order, and its suite in the report.
tests=0 failures=0 errors=0 skipped=0
verdicts=() suite_of=()
# Text from the standard input as it may stand in XML, in an element or an attribute: the five
# special characters as entities, what is not UTF-8 (a cut in a character included) dropped, and
# the control characters XML does not allow as "?".
xml_text() {
    iconv -f UTF-8 -t UTF-8 -c 2>/dev/null | tr '\001-\010\013\014\016-\037' '?' |
        sed "s/&/\\&amp;/g; s/</\\&lt;/g; s/>/\\&gt;/g; s/\"/\\&quot;/g; s/'/\\&apos;/g"
}
block_pattern=$'(^|\n)([^\n]*<testsuite .*</testsuite>[^\n]*)'
summarize() { # I
    local i="$1" dir="${dirs[$1]}" rc="${codes[$1]}" name="${labels[$1]}"
    local lines="" excerpt content="" message xml_name block tag field value
    if [ -n "${timed_out[i]:-}" ]; then
        lines="FAILED $name (did not end within its $limit s, stopped; $dir)"$'\n'
    elif [ "$rc" != 0 ]; then
        lines="FAILED $name (exit $rc, $dir)"$'\n'
    fi
    if [ "$rc" != 0 ]; then
        excerpt="$(sed 's/^/    /' "$dir/stderr.txt" | head -12)"
        [ -z "$excerpt" ] || lines+="$excerpt"$'\n'
    fi
    verdicts[i]="$lines"
    [ -f "$dir/junit.xml" ] && IFS= read -r -d '' content <"$dir/junit.xml"
    if [ -n "${timed_out[i]:-}" ]; then
        message="$(head -c 2000 "$dir/stderr.txt" | xml_text)"
        xml_name="$(printf '%s' "$name" | xml_text)"
        suite_of[i]="  <testsuite name=\"$xml_name\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"$limit\">
    <testcase classname=\"$xml_name\" name=\"the script ends within its time limit\" time=\"$limit\">
      <failure message=\"the script did not end within $limit s of wall time (tools/bench.sh --timeout); it was stopped\">$message</failure>
    </testcase>
  </testsuite>"$'\n'
        tests=$((tests + 1))
        failures=$((failures + 1))
    elif [[ $content =~ $block_pattern ]]; then
        block="${BASH_REMATCH[2]}"
        suite_of[i]="$block"$'\n'
        tag=" ${block#*<testsuite }"
        tag="${tag%%>*}"
        for field in tests failures errors skipped; do
            value=0
            [[ $tag =~ [[:space:]]$field=\"([0-9]+)\" ]] && value="${BASH_REMATCH[1]}"
            eval "$field=\$(( $field + 10#$value ))"
        done
    else
        # No report: the simulator did not get to its end (a crash, a signal).
        message="$(head -c 2000 "$dir/stderr.txt" | xml_text)"
        xml_name="$(printf '%s' "$name" | xml_text)"
        suite_of[i]="  <testsuite name=\"$xml_name\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\" time=\"0\">
    <testcase classname=\"$xml_name\" name=\"the script runs\" time=\"0\">
      <error message=\"the simulator ended with exit code $rc and no report\">$message</error>
    </testcase>
  </testsuite>"$'\n'
        tests=$((tests + 1))
        errors=$((errors + 1))
    fi
}

# Waits for the next script to end, keeps its exit code and counts it: the progress line is
# shown each time, as a count kept as they end, so that it costs the same for every script.
codes=()
timed_out=()
finished=0
failed=0
collect() {
    local pid="" rc i
    wait -n -p pid
    rc=$?
    if [ -z "${pid:-}" ]; then
        # No job for wait -n: a job ended by a signal (its shell killed from outside) is let go
        # by bash without wait -n seeing it. Such a job has ended; wait for it by its process,
        # whose status bash keeps.
        [ "$rc" -le 128 ] || return 0 # a signal: its trap ends the suite
        for pid in "${!index_of[@]}"; do
            kill -0 "$pid" 2>/dev/null || break
        done
        wait "$pid"
        rc=$?
    fi
    i="${index_of[$pid]}"
    unset "index_of[$pid]"
    codes[i]="$rc"
    if [ "$limit" -gt 0 ] && { [ "$rc" = 124 ] ||
        { [ "$rc" = 137 ] && [ $((EPOCHSECONDS - started[i])) -ge "$limit" ]; }; }; then
        timed_out[i]=1
    fi
    [ -d "${dirs[i]}" ] && echo "$rc" >"${dirs[i]}/exit.txt"
    finished=$((finished + 1))
    [ "$rc" = 0 ] || failed=$((failed + 1))
    if [ -t 2 ]; then
        printf '\r%s' "$finished/$total done, $failed failed" >&2
    else
        echo "$finished/$total done, $failed failed" >&2
    fi
    summarize "$i"
}

for i in "${!scripts[@]}"; do
    [ "${#index_of[@]}" -lt "$jobs" ] || collect
    start "$i"
done
while [ "${#index_of[@]}" -gt 0 ]; do
    collect
done
[ -t 2 ] && echo >&2

suites=""
for i in "${!scripts[@]}"; do
    printf '%s' "${verdicts[i]}" >&2
    suites+="${suite_of[i]}"
done
written="report $report"
if ! reason="$({
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites name=\"quorvix bench\" tests=\"$tests\" failures=\"$failures\" errors=\"$errors\" skipped=\"$skipped\">"
    printf '%s' "$suites"
    echo '</testsuites>'
} 2>&1 >"$report")"; then
    echo "tools/bench.sh: cannot write the report $report: ${reason##*: }" >&2
    written="no report"
fi
echo "$total scripts: $((total - failed)) passed, $failed failed; $tests test cases, $((failures + errors)) failed; $written" >&2
[ "$written" != "no report" ] || exit 3
[ "$failed" = 0 ]
