#!/bin/bash
# Wyndlark's recovery script. The backstop agent (a launchd agent in the user's session) runs it
# when it is loaded and every minute, after it has checked that this bundle still satisfies the
# code requirement pinned when the agent was armed; it keeps running whether or not Wyndlark does.
#
# While no session is live, it puts back what the recovery journal (state.json) records and it
# can put back: system sleep and Low Power Mode (through the helper daemon, else through
# sudo -n pmset where a sudoers rule allows it) and processes stopped with SIGSTOP (through
# Wyndlark --resume-frozen, which proves each one's identity before it resumes it). Display
# brightness, the keyboard backlight and output volume are Wyndlark's own to restore, and Docker
# Desktop and App Nap settings have no tool it can use here: those stay journaled for Wyndlark's
# next launch. An entry leaves the journal only once it was put back.
#
# Everything it changes it changes under the recovery lock, the same flock Wyndlark's own
# transactions take (its state tool takes it, exactly as Wyndlark does), so it is safe beside a
# running Wyndlark and every minute. Its lines go to Wyndlark's log file. Its exit status and
# output are not read by anyone.

# Whoever starts it chooses its environment, and with it which programs its commands name
# (PATH), what runs before it (BASH_ENV) and which functions take their place (exported
# functions, a flock that always succeeds among them). So before anything else it starts over
# with only what it needs: the folders the state files and the simulated machine lie in, and a
# PATH of the system's own folders. BASH_ENV has run by then; nothing it defined survives.
if [ "$#" != 1 ] || [ "$1" != --own-environment ]; then
    kept=(PATH=/usr/bin:/bin)
    for name in HOME TMPDIR WYNDLARK_HOME WYNDLARK_PLATFORM_ROOT; do
        if [ -n "${!name+set}" ]; then
            kept+=("$name=${!name}")
        fi
    done
    exec /usr/bin/env -i "${kept[@]}" /bin/bash -- "${BASH_SOURCE[0]}" --own-environment
fi

set -u
umask 077

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd) || exit 1
bundle=${here%/Contents/Resources}
app="$bundle/Contents/MacOS/Wyndlark"
state="$bundle/Contents/MacOS/WyndlarkRecovery"

# Log lines wait here, as level and message pairs, and go to the log in one run of the state tool
# when the script ends: however many entries a run puts back, it starts the tool as often.
said=()
say() {
    said+=("$1" "backstop: $2")
}
flush_said() {
    if [ "${#said[@]}" -gt 0 ] && ! "$state" log "${said[@]}" 2>/dev/null; then
        for ((i = 1; i < ${#said[@]}; i += 2)); do
            printf '%s\n' "${said[$i]}" >&2
        done
    fi
    said=()
}
trap flush_said EXIT

# Runs the state tool with "$@": its standard output goes to $answer and, when it fails, its
# standard error to $problem. The two are never mixed: a stray line on standard error (a toolkit
# warning) must not turn into a value that is compared below.
ask_state() {
    local errors
    errors=$(mktemp) || { problem="could not create a temporary file"; return 1; }
    if answer=$("$state" "$@" 2>"$errors"); then
        rm -f -- "$errors"
        return 0
    fi
    problem=$(<"$errors")
    rm -f -- "$errors"
    [ -n "$problem" ] || problem="WyndlarkRecovery $1 failed"
    return 1
}

# Reads the session and the journal into $session and $owed; false, after saying why, when either
# cannot be read. A journal that cannot be read is left exactly as it is.
read_state() {
    if ! ask_state journal; then
        say error "$problem; nothing was put back"
        return 1
    fi
    owed=$answer
    if ! ask_state session; then
        say error "$problem; nothing was put back while it is unclear whether a session runs"
        return 1
    fi
    session=$answer
}

# Nothing owed, or a session that is still live (Wyndlark or the helper's lease covers it): done,
# without taking the lock from a running Wyndlark.
read_state || exit 1
if [ -z "$owed" ] || [ "$session" = live ]; then
    exit 0
fi

# The state tool takes the lock, as Wyndlark takes it: never through a link (whose target would be
# created or changed), never waiting on a FIFO, anything but its own file moved aside. This script
# opens no path of the lock itself, so nothing swapped in between a look and an open can be
# followed: the tool does its one look-and-open with O_NOFOLLOW and checks the open descriptor.
# The tool answers "held", "busy" or "failed" and keeps the lock until its standard input ends;
# that input is a pipe whose writing end is this script's descriptor 9, inherited by every command
# the script starts, so the lock lasts, as an inherited lock descriptor would, until the script and
# the commands it started have all ended, however they end.
if ! errors=$(mktemp); then
    say error "could not create a temporary file; nothing was put back"
    exit 1
fi
coproc locker { exec "$state" lock 2>"$errors"; }
locker_pid=$locker_PID
release_lock() {
    if [ -n "$locker_pid" ]; then
        exec 9>&-
        if [ -n "${locker[1]:-}" ]; then
            local writing=${locker[1]}
            exec {writing}>&-
        fi
        wait "$locker_pid" 2>/dev/null
        locker_pid=
    fi
}
trap 'release_lock; flush_said' EXIT
held=
if exec 9>&"${locker[1]}"; then
    read -r -u "${locker[0]}" held
fi
case $held in
held) rm -f -- "$errors" ;;
busy)
    rm -f -- "$errors"
    say info "the recovery lock is held by another process; trying again in a minute"
    exit 0
    ;;
*)
    release_lock
    problem=$(<"$errors")
    rm -f -- "$errors"
    say error "${problem:-WyndlarkRecovery lock failed}; nothing was put back"
    exit 1
    ;;
esac

# Both may have changed before the lock was ours: a session may have started.
read_state || exit 1
if [ -z "$owed" ] || [ "$session" = live ]; then
    exit 0
fi

# What this run could not put back at all, whether it put back or tried anything, and the
# journal's words for what it put back, taken out of the journal together at the end.
left=()
acted=0
cleared=()

# Puts back sleep or Low Power Mode: $1 is the journal's word, $2 what to call it, the rest the
# pmset arguments that put it back.
restore_power() {
    local entry=$1 name=$2 helper sudo_error
    shift 2
    acted=1
    helper=$("$app" --helper-restore "$entry" 2>/dev/null)
    if [ "$helper" = ok ]; then
        cleared+=("$entry")
        say info "$name put back through the helper daemon"
        return
    fi
    # The helper's own time-out bounds the call above; this bounds pmset, which is never killed.
    if sudo_error=$(timeout 25 "$("$state" path /usr/bin/sudo)" -n /usr/bin/pmset "$@" 2>&1 >/dev/null); then
        cleared+=("$entry")
        say info "$name put back with sudo -n pmset"
        return
    fi
    say error "$name could not be put back (helper: ${helper:-no answer}; sudo -n pmset: ${sudo_error:-failed}); it stays in the journal"
}

resumable=()
mapfile -t entries <<<"$owed"
for line in "${entries[@]}"; do
    case $line in
    sleep) restore_power sleep "sleep" -a disablesleep 0 ;;
    lowpower) restore_power lowpower "Low Power Mode" -b lowpowermode 0 ;;
    "frozen "*" "*) resumable+=("${line#frozen }") ;;
    "frozen "*) left+=("stopped process ${line#frozen } (no identity to prove it by)") ;;
    docker) left+=("Docker Desktop") ;;
    "appnap "*) left+=("the App Nap setting of ${line#appnap }") ;;
    esac
done

# One run of Wyndlark --resume-frozen for all of them: one line each comes back, in their order.
if [ "${#resumable[@]}" -gt 0 ]; then
    answers=$(printf '%s\n' "${resumable[@]}" | "$app" --resume-frozen 30 2>/dev/null)
    mapfile -t words <<<"$answers"
    acted=1
    for i in "${!resumable[@]}"; do
        read -r -a fields <<<"${resumable[$i]}"
        pid=${fields[0]}
        case ${words[$i]:-} in
        "$pid resumed")
            cleared+=(frozen "${fields[@]}")
            say info "stopped process $pid resumed"
            ;;
        "$pid gone")
            cleared+=(frozen "${fields[@]}")
            say info "stopped process $pid is gone; nothing to resume"
            ;;
        *)
            say error "stopped process $pid could not be resumed (${words[$i]:-no answer}); it stays in the journal"
            ;;
        esac
    done
fi

if [ "${#cleared[@]}" -gt 0 ] && ! ask_state clear "${cleared[@]}"; then
    say error "what was put back could not be cleared from the journal, so the next run puts it back again: $problem"
fi

# Said once per run that did something, not every minute while nothing changes.
if [ "$acted" = 1 ] && [ "${#left[@]}" -gt 0 ]; then
    joined=$(printf '%s, ' "${left[@]}")
    say info "left in the journal for Wyndlark to restore: ${joined%, }"
fi
