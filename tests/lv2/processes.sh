# Sourced by the LV2 checks: what they start is stopped without an unbounded wait, so a process
# that hangs on its way out is named (with where it hangs) instead of timing the whole test out.

# Whether child process $1 still runs; one that ended stays a zombie until it is waited for.
running() {
    [[ -r "/proc/$1/stat" ]] && [[ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]]
}

# Waits up to $2 seconds for child process $1 to end; false while it still runs.
ends_within() {
    local pid="$1" tenths=$(($2 * 10))
    while running "$pid" && ((tenths-- > 0)); do sleep 0.1; done
    running "$pid" && return 1
    wait "$pid" 2>/dev/null || true
}

# Asks child process $1 to stop and gives it $2 seconds before it is killed.
stop_within() {
    local name
    name="$(cat "/proc/$1/comm" 2>/dev/null || echo "process $1")"
    kill "$1" 2>/dev/null || true
    ends_within "$1" "$2" && return 0
    echo "note: $name had not ended $2 s after it was stopped: killed"
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Every thread's stack of process $1, to say where it hangs.
stacks_of() {
    if command -v gdb >/dev/null; then
        gdb -p "$1" -batch -ex "thread apply all bt" 2>/dev/null | grep -E "^(Thread|#)" || true
    fi
}

# Fails the check unless jalv ($1, its log $3) ends within 10 s of what $2 says it was given:
# ending takes the plug-in down, and nothing of it may hang.
jalv_ends() {
    ends_within "$1" 10 && return 0
    echo "FAIL: jalv had not ended 10 s after $2; where it waits:"
    stacks_of "$1"
    cat "$3"
    exit 1
}
