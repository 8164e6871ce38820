# Compares what Ardour heard from the plug-in with tvq_render's timeline for the same bars.
#
# usage: awk -v rate=HZ -v span=SAMPLES -v skip=NIBBLES -v name=LABEL -f compare.awk TIMELINE CAPTURE
#   TIMELINE  tvq_render's standard output: "bar:beat  <ms> ms  <hex bytes>  meaning"
#   CAPTURE   "<sample> <rolling 0/1> <hex bytes>" per message, in the order they arrived
#   span      samples rolled; timeline messages at or after it are the ones the stop sends
#   skip      status nibbles (e.g. "D") left out on both sides
#
# Every timeline message must arrive with the same bytes within one sample of its time, the
# rolling ones while rolling and the stop's ones when the transport stops; while rolling
# nothing else may arrive. Messages before the roll starts are not on the timeline and are
# only listed.

function skipped(bytes) {
    return skip != "" && index(skip, substr(bytes, 1, 1)) > 0
}

function spaced(bytes,    out, i) {
    out = substr(bytes, 1, 2)
    for (i = 3; i <= length(bytes); i += 2)
        out = out " " substr(bytes, i, 2)
    return out
}

function at(sample) {
    return sprintf("sample %d (%.2f ms)", sample, sample * 1000.0 / rate)
}

# Pairs expected messages [from, to] with heard ones of the same phase: same bytes, within
# one sample; the earliest unused candidate wins, so repeats pair up in order.
function pair(phase, from, to,    i, j, best) {
    for (i = from; i <= to; i++) {
        best = 0
        for (j = 1; j <= heardCount; j++) {
            if (used[j] || heardPhase[j] != phase || heardBytes[j] != wantBytes[i]) continue
            if (heardTime[j] - wantTime[i] > 1 || wantTime[i] - heardTime[j] > 1) continue
            best = j
            break
        }
        if (best) {
            used[best] = 1
            matched[i] = best
        }
    }
}

# The heard message with these bytes in this phase closest in time to the expected one, unused.
function nearest(phase, i,    j, best, d, bestD) {
    best = 0
    for (j = 1; j <= heardCount; j++) {
        if (used[j] || heardPhase[j] != phase || heardBytes[j] != wantBytes[i]) continue
        d = heardTime[j] - wantTime[i]
        if (d < 0) d = -d
        if (!best || d < bestD) { best = j; bestD = d }
    }
    return best
}

FNR == NR {
    pos = index($0, " ms  ")
    if (pos == 0) next
    bytes = substr($0, pos + 5, 9)
    gsub(/ /, "", bytes)
    if (bytes !~ /^[0-9A-F]+$/ || skipped(bytes)) next
    want++
    wantTime[want] = int($2 * rate / 1000.0 + 0.5)
    wantBytes[want] = bytes
    wantLine[want] = $0
    if (wantTime[want] < span) rollingWanted = want
    next
}

{
    if ($2 == 1) rolled = 1
    if (skipped($3)) next
    heardCount++
    heardTime[heardCount] = $1 + 0
    heardBytes[heardCount] = $3
    # Phases: 0 before the roll, 1 rolling, 2 after the stop.
    heardPhase[heardCount] = $2 == 1 ? 1 : (rolled ? 2 : 0)
}

END {
    if (want == 0) { print "FAIL: " name ": the timeline has no messages"; exit 1 }
    if (!rolled) { print "FAIL: " name ": nothing arrived while the transport rolled"; exit 1 }

    pair(1, 1, rollingWanted)
    pair(2, rollingWanted + 1, want)

    before = 0
    for (j = 1; j <= heardCount; j++) if (heardPhase[j] == 0) before++
    if (before > 0)
        printf "%s: %d messages before the roll (not on the timeline)\n", name, before

    missing = 0
    for (i = 1; i <= want; i++) {
        if (matched[i]) continue
        missing++
        if (missing > 5) continue
        phase = i <= rollingWanted ? 1 : 2
        j = nearest(phase, i)
        where = j ? sprintf("nearest such message arrived at %s, %+d samples", at(heardTime[j]), heardTime[j] - wantTime[i]) \
                  : "no such message arrived " (phase == 1 ? "while rolling" : "at the stop")
        printf "%s: timeline message %d of %d, %s at %s, missing: %s\n    timeline: %s\n", \
            name, i, want, spaced(wantBytes[i]), at(wantTime[i]), where, wantLine[i]
    }

    extra = 0
    for (j = 1; j <= heardCount; j++) {
        if (used[j] || heardPhase[j] == 0) continue
        extra++
        if (extra > 5) continue
        printf "%s: extra %s at %s, %s\n", name, spaced(heardBytes[j]), at(heardTime[j]), \
            heardPhase[j] == 1 ? "while rolling" : "after the stop"
    }

    if (missing || extra) {
        printf "FAIL: %s: %d of %d timeline messages missing or more than one sample off, %d extra\n", \
            name, missing, want, extra
        exit 1
    }
    exact = 0
    for (i = 1; i <= want; i++) if (heardTime[matched[i]] == wantTime[i]) exact++
    printf "PASS: %s: all %d timeline messages arrived in Ardour within one sample (%d on the sample), nothing extra\n", \
        name, want, exact
}
