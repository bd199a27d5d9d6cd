#!/usr/bin/env bash
# The headless packages under a real systemd: a Debian 12 container (systemd-nspawn, only
# loopback inside) gets the library packages, pelrin-headless and pelrin-convsim, nothing
# of Qt. Under a user's own user manager (kept running by linger) it checks that vsbsetup
# enables and starts vspbusd.service, that `pelrinctl service enable COM5` bridges COM5 to
# an emulated device that echoes, that an application keeps its open COM5 across a SIGKILL
# of the daemon (the descriptor store), that the bridge service outlives the death of its
# bridge and of its supervisor, what `service status` and `service disable` say, and that
# after a reboot COM5 echoes again with nobody logged in. It prints the two times (daemon
# killed to bytes flowing, boot to COM5 echoing).
#
# The container's root is made once by debootstrap and kept in the build folder
# (systemd-root/); each run boots a copy of it in a folder of its own, removed at the end.
# Needs root, debootstrap, systemd-nspawn and nsenter, and Debian's mirror the first time.
# Usage: systemd-services.sh <build dir> <source dir> <version>
set -euo pipefail
build=$1
source=$2
version=$3
# shellcheck source=checks.sh
. "$source/tests/install/checks.sh"

# A line of progress, with the seconds since the start (the log shows where time goes).
say() { echo "[${SECONDS}s] $*"; }
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "booting a container needs root"
for tool in debootstrap systemd-nspawn nsenter setpriv dpkg-deb cpack flock; do
    command -v "$tool" >/dev/null ||
        skip "$tool is missing (scripts/ensure-deps.sh --tests installs it)"
done

# What the root holds beyond minbase: systemd as init, the user bus, logind for linger,
# and pyserial for the client. A root made with another list is made again.
include=systemd,systemd-sysv,dbus,dbus-user-session,libpam-systemd,python3-serial
cache=$build/systemd-root
mirror=${PELRIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
make_root() {
    exec 9>"$build/systemd-root.lock"
    flock 9
    [ "$(cat "$cache/.pelrin-include" 2>/dev/null)" = "$include" ] && return 0
    say "making the container's root with debootstrap (once, a few minutes)"
    rm -rf "$cache" "$cache.new"
    if ! debootstrap --variant=minbase --include="$include" bookworm "$cache.new" "$mirror" \
        >"$build/systemd-root.log" 2>&1; then
        rm -rf "$cache.new"
        if [ -n "${CI:-}" ]; then
            fail "debootstrap failed: $(tail -5 "$build/systemd-root.log")"
        fi
        skip "debootstrap could not make the root (no mirror?): $(tail -1 "$build/systemd-root.log")"
    fi
    echo "$include" >"$cache.new/.pelrin-include"
    mv "$cache.new" "$cache"
}
make_root

# One container of this test at a time on the machine, whichever checkout runs it: two
# that boot side by side in the same cgroup of the host fail each other's unit kills (EIO).
exec 8>"$(if [ -d /run/lock ]; then echo /run/lock; else echo /tmp; fi)/pelrin-systemd-services.lock"
flock 8

work=$(mktemp -d "$build/systemd-test.XXXXXX")
root=$work/root
nspawn=
client=
leader=
stop_container() {
    [ -n "$nspawn" ] || return 0
    # SIGRTMIN+4 asks the container's systemd to power off; nspawn then ends. A container
    # that does not is killed.
    if [ -n "$leader" ]; then
        kill -s RTMIN+4 "$leader" 2>/dev/null || true
    else
        kill -TERM "$nspawn" 2>/dev/null || true
    fi
    for _ in $(seq 1200); do
        kill -0 "$nspawn" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    nspawn=
    leader=
}
# The client ends at the end of its input; one that does not is killed with its nsenter.
stop_client() {
    [ -n "$client" ] || return 0
    exec {client_in}>&- {client_out}<&-
    for _ in $(seq 600); do
        kill -0 "$client" 2>/dev/null || break
        sleep 0.05
    done
    kill_tree "$client"
    wait "$client" 2>/dev/null || true
    client=
}
# Kills a process of ours and its descendants, by their PIDs.
kill_tree() {
    local child
    for child in $(cat "/proc/$1/task/"*/children 2>/dev/null); do
        kill_tree "$child"
    done
    kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
    stop_client
    stop_container
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The packages, from this build; the headless ones must need nothing of Qt or X11.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
headless=()
for package in libpelrin-setting1 libpelrin-vspdctl1 pelrin-headless pelrin-convsim; do
    deb=$work/packages/${package}_${version}_$arch.deb
    [ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/packages")"
    depends=$(dpkg-deb -f "$deb" Depends)
    if grep -qiE 'qt|libx11|libxcb|libgl' <<<"$depends"; then
        fail "$package depends on a desktop library: $depends"
    fi
    headless+=("$deb")
done
say "ok: the headless packages depend on no Qt and no X11 library"

say "copying the root"
cp -a "$cache" "$root"
user=pelrin
# The echoing device: one emulated device server on 127.0.1.1, a system service.
cat >"$root/etc/systemd/system/pelrin-test-device.service" <<'UNIT'
[Unit]
Description=emulated serial device server for the test
[Service]
ExecStart=/usr/bin/convsim --count 1 --state-dir /var/lib/pelrin-test-device
StateDirectory=pelrin-test-device
[Install]
WantedBy=multi-user.target
UNIT
mkdir -p "$root/root/packages"
cp "${headless[@]}" "$root/root/packages/"
install -m 755 "$source/tests/install/systemd/port-client.py" "$root/usr/local/bin/port-client"

boot() {
    booted_at=$(now_ms)
    systemd-nspawn -q -D "$root" --private-network --register=no --keep-unit -b \
        --console=passive >"$work/console.log" 2>&1 &
    nspawn=$!
    # The container's init: nspawn's child, once it runs systemd.
    for _ in $(seq 1200); do
        for child in $(cat "/proc/$nspawn/task/$nspawn/children" 2>/dev/null); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ] && leader=$child
        done
        [ -n "$leader" ] && break
        kill -0 "$nspawn" 2>/dev/null || fail "systemd-nspawn ended: $(cat "$work/console.log")"
        sleep 0.05
    done
    [ -n "$leader" ] || fail "no systemd in the container: $(cat "$work/console.log")"
    # Until the boot is over: the system bus answers only after a while.
    for _ in $(seq 2400); do
        state=$(in_container systemctl is-system-running 2>&1 || true)
        case $state in
            running | degraded) return 0 ;;
        esac
        sleep 0.05
    done
    fail "the container's systemd is $state: $(in_container systemctl --failed 2>&1)"
}
in_container() {
    nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}
# A command of the user's, with what a login session of theirs would set.
as_user() {
    in_container setpriv --reuid="$uid" --regid="$uid" --init-groups \
        env HOME="/home/$user" USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="/run/user/$uid" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" \
        PELRIN_DISCOVERY_ADDRS=127.255.255.255 "$@"
}
# Waits (at most 60 s) until the shell condition holds, evaluated afresh each time; on
# failure says what did not happen, with what the optional report command prints then.
wait_until() {
    local what=$1 condition=$2 report=${3:-}
    for _ in $(seq 1200); do
        eval "$condition" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "$what${report:+: $($report)}"
}
unit_property() { as_user systemctl --user show -p "$2" --value "$1"; }

# The client keeps COM5 open; its answers come on fd ${client_io[0]}.
start_client() {
    coproc CLIENT { as_user /usr/local/bin/port-client "/run/user/$uid/vcom/COM5" 2>&1; }
    client=$CLIENT_PID
    # Our own copies of its pipes, the coproc's closed: closing ours is the client's EOF.
    exec {client_in}>&"${CLIENT[1]}" {client_out}<&"${CLIENT[0]}"
    eval "exec ${CLIENT[1]}>&- ${CLIENT[0]}<&-"
    expect_line open
}
expect_line() {
    local line
    read -r -t 90 line <&"$client_out" || fail "the client said nothing (expected $1)"
    [ "$line" = "$1" ] || fail "the client said '$line', expected $1"
}
# Sends TEXT through COM5 and returns the milliseconds since the client's mark.
echo_through() {
    local line
    echo "echo $1" >&"$client_in"
    read -r -t 90 line <&"$client_out" || fail "the client did not answer echo $1"
    [[ $line == ok\ * ]] || fail "COM5 did not echo '$1': $line"
    echoed_ms=${line#ok }
}

boot
say "ok: the container boots systemd"
in_container sh -c 'dpkg -i /root/packages/*.deb' >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"
for program in vspbusd com2tcp pelrinctl vsbsetup convsim; do
    libraries=$(in_container ldd "/usr/bin/$program")
    if grep -qiE 'libqt|libx11|libxcb|libGL' <<<"$libraries"; then
        fail "$program loads a desktop library: $libraries"
    fi
done
say "ok: dpkg installs them with nothing of Qt in the root; no program loads Qt or X11"
in_container systemctl enable --quiet --now pelrin-test-device.service

in_container useradd --create-home --shell /bin/bash "$user"
uid=$(in_container id -u "$user")
in_container loginctl enable-linger "$user"
wait_until "user@$uid.service does not run" 'in_container systemctl is-active "user@$uid.service"'
wait_until "the user's bus does not answer" 'as_user systemctl --user is-system-running'
say "ok: linger gives $user a running user manager"

out=$(as_user vsbsetup --no-gui --lang en 2>&1) || fail "vsbsetup --no-gui: $out"
grep -q '^The virtual serial port driver is installed$' <<<"$out" ||
    fail "vsbsetup says: $out"
[ "$(as_user systemctl --user is-enabled vspbusd.service)" = enabled ] ||
    fail "vspbusd.service is not enabled after vsbsetup: $out"
[ "$(as_user systemctl --user is-active vspbusd.service)" = active ] ||
    fail "vspbusd.service is not active after vsbsetup: $out"
say "ok: vsbsetup --no-gui enables and starts vspbusd.service"

wait_until "the emulated device does not run" \
    'in_container systemctl is-active pelrin-test-device.service'
out=$(as_user pelrinctl port add COM5 --host 127.0.1.1 --port 4001 2>&1) ||
    fail "pelrinctl port add: $out"
out=$(as_user pelrinctl service enable COM5 2>&1) || fail "pelrinctl service enable COM5: $out"
grep -q 'enabled and started' <<<"$out" || fail "service enable says: $out"
[ "$(as_user systemctl --user is-active pelrin-bridge@COM5.service)" = active ] ||
    fail "pelrin-bridge@COM5.service is not active: $out"
start_client
echo_through first-bytes
say "ok: pelrinctl service enable COM5 bridges COM5 to the device: bytes echo"

# The daemon killed: systemd starts it again at once, and it takes the pairs' descriptors
# back from its store; the client's COM5 stays the same open file.
daemon=$(unit_property vspbusd.service MainPID)
echo mark >&"$client_in"
expect_line marked
as_user systemctl --user kill -s SIGKILL vspbusd.service
echo_through after-the-daemon-died
restart_ms=$echoed_ms
wait_until "vspbusd.service is not active again" \
    '[ "$(unit_property vspbusd.service ActiveState)" = active ]'
again=$(unit_property vspbusd.service MainPID)
[ "$again" != "$daemon" ] && [ "$again" != 0 ] ||
    fail "vspbusd.service did not come back: MainPID $daemon, then $again"
echo_through and-again
say "ok: vspbusd killed (PID $daemon), back as $again; the open COM5 echoes ${restart_ms} ms" \
    "after the kill, never reopened"

# The bridge killed: its supervisor starts it again. The supervisor killed: systemd does.
bridge_unit=pelrin-bridge@COM5.service
# The supervisor's bridge: its child com2tcp.
bridge_child() {
    local supervisor pid
    supervisor=$(unit_property "$bridge_unit" MainPID)
    [ "$supervisor" != 0 ] || return 0
    for pid in $(in_container sh -c "cat /proc/$supervisor/task/*/children" 2>/dev/null); do
        [ "$(in_container cat "/proc/$pid/comm" 2>/dev/null)" = com2tcp ] && echo "$pid"
    done
    return 0
}
# What the bridge service said, for a failure's message.
bridge_log() { as_user journalctl --user -u "$bridge_unit" --no-pager -n 20 2>&1 || true; }
wait_until "the bridge service runs no com2tcp" '[ -n "$(bridge_child)" ]' bridge_log
bridge=$(bridge_child)
supervisor=$(unit_property "$bridge_unit" MainPID)
in_container sh -c "kill -KILL $bridge"
wait_until "no new com2tcp after killing $bridge" \
    'now=$(bridge_child) && [ -n "$now" ] && [ "$now" != "$bridge" ]' bridge_log
[ "$(unit_property "$bridge_unit" MainPID)" = "$supervisor" ] ||
    fail "the supervisor changed after its bridge died"
echo_through after-the-bridge-died
in_container sh -c "kill -KILL $supervisor"
wait_until "$bridge_unit did not restart its supervisor" \
    'main=$(unit_property "$bridge_unit" MainPID) && [ "$main" != "$supervisor" ] &&
     [ "$main" != 0 ] && [ -n "$(bridge_child)" ]' bridge_log
echo_through after-the-supervisor-died
say "ok: the bridge service outlives its bridge (restarted by the supervisor) and its" \
    "supervisor (restarted by systemd)"

out=$(as_user pelrinctl service status COM5 2>&1) || fail "service status COM5: $out"
grep -qE 'Loaded: .*pelrin-bridge@.service; enabled' <<<"$out" &&
    grep -qE 'Active: active \(running\)' <<<"$out" || fail "service status says: $out"
out=$(as_user pelrinctl service status --json COM5 2>&1) || fail "service status --json COM5: $out"
[ "$out" = '{"port": "COM5", "unit": "'"$bridge_unit"'", "active": true, "enabled": true}' ] ||
    fail "service status --json says: $out"
stop_client
out=$(as_user pelrinctl service disable COM5 2>&1) || fail "service disable COM5: $out"
grep -qx "$bridge_unit: stopped and disabled" <<<"$out" || fail "service disable says: $out"
status=0
out=$(as_user pelrinctl service status COM5 2>&1) || status=$?
[ "$status" = 1 ] && grep -qE 'Active: inactive' <<<"$out" &&
    grep -qE 'pelrin-bridge@.service; disabled' <<<"$out" ||
    fail "service status of a disabled bridge (exit $status): $out"
status=0
out=$(as_user pelrinctl service status --json COM5 2>&1) || status=$?
[ "$status" = 1 ] &&
    [ "$out" = '{"port": "COM5", "unit": "'"$bridge_unit"'", "active": false, "enabled": false}' ] ||
    fail "service status --json of a disabled bridge (exit $status): $out"
[ -z "$(bridge_child)" ] || fail "a com2tcp runs after service disable"
say "ok: service status (and --json) shows the bridge enabled and running, then disabled and" \
    "inactive (exit 1) after service disable"
out=$(as_user pelrinctl service enable COM5 2>&1) || fail "service enable COM5 again: $out"

# A reboot with nobody logged in: linger starts the user manager, which starts the daemon
# (COM5 from its record) and the bridge.
stop_container
say "ok: the container powered off"
boot
wait_until "COM5 does not exist after the reboot" 'in_container test -e "/run/user/$uid/vcom/COM5"'
start_client
echo_through after-the-reboot
boot_ms=$(($(now_ms) - booted_at))
sessions=$(in_container loginctl list-sessions --no-legend)
[ -z "$sessions" ] || fail "someone is logged in: $sessions"
say "ok: after a reboot, with nobody logged in, COM5 echoes through its bridge ${boot_ms} ms" \
    "after the container started"
stop_client
stop_container
echo "figures: daemon SIGKILL to bytes flowing ${restart_ms} ms; boot to COM5 echoing ${boot_ms} ms"
echo "All systemd checks passed."
