#!/usr/bin/env bash
# Runs one test program in a private world: its own mount, network and process
# namespaces (so nothing it starts outlives it, and port 443 on its loopback is
# its own), the test host names resolving to the loopback address, the test
# certificate authority trusted through the system bundle, a fresh HOME and
# runtime directory, a private session bus with an unlocked keyring, and,
# when asked, a virtual display with a small window manager.
#
#   run-isolated.sh [--no-keyring] [--no-bus] [--display] [--wm] -- PROGRAM [ARGS...]
#
# Needs root (unshare); the machine's own files are never changed: the
# replaced /etc/hosts and CA bundle exist only inside the mount namespace.
set -euo pipefail

keyring=1 bus=1 display=0 wm=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-keyring) keyring=0 ;;
    --no-bus) bus=0 keyring=0 ;;
    --display) display=1 ;;
    --wm) display=1 wm=1 ;;
    --) shift; break ;;
    *) echo "run-isolated: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "run-isolated: no program" >&2; exit 2; }

: "${VORLU_TEST_CERT_DIR:?VORLU_TEST_CERT_DIR must name the test certificate folder}"
: "${VORLU_TEST_HOSTS:=}"

if [ -z "${VORLU_ISOLATED_INSIDE:-}" ]; then
  export VORLU_ISOLATED_INSIDE=1
  exec unshare --mount --net --pid --fork --mount-proc --kill-child \
    "$0" $([ $keyring = 0 ] && echo --no-keyring) $([ $bus = 0 ] && echo --no-bus) \
    $([ $display = 1 ] && echo --display) $([ $wm = 1 ] && echo --wm) -- "$@"
fi

# Inside the namespaces from here on.
mount --make-rprivate / 2>/dev/null || true
ip link set lo up
# GLib's resolver (and with it WebKit) looks names up per address family with
# AI_ADDRCONFIG, which finds no IPv4 family while loopback is the only
# interface with an address. A veth pair with an address of its own, private
# to this namespace and routing nothing, lets the test names resolve.
{ ip link add vorlu-v0 type veth peer name vorlu-v1 && ip addr add 10.253.0.1/32 dev vorlu-v0 &&
  ip link set vorlu-v0 up && ip link set vorlu-v1 up; } >/dev/null 2>&1 || true

world=$(mktemp -d "${TMPDIR:-/tmp}/vorlu-test-world.XXXXXX")
trap 'rm -rf "$world"' EXIT

{
  echo "127.0.0.1 localhost"
  echo "::1 localhost"
  for h in $VORLU_TEST_HOSTS; do echo "127.0.0.1 $h"; done
} > "$world/hosts"
mount --bind "$world/hosts" /etc/hosts

bundle=/etc/ssl/certs/ca-certificates.crt
{ [ -f "$bundle" ] && cat "$bundle"; cat "$VORLU_TEST_CERT_DIR/ca.pem"; } > "$world/ca-bundle.crt"
if [ -f "$bundle" ]; then mount --bind "$world/ca-bundle.crt" "$bundle"; fi
export SSL_CERT_FILE="$world/ca-bundle.crt"

# Without a keyring there is no Secret Service on the bus at all: hide the
# service files that would let the bus start one on demand.
if [ $keyring = 0 ]; then
  for f in $(grep -ls '^Name=org.freedesktop.secrets$' /usr/share/dbus-1/services/*.service /usr/local/share/dbus-1/services/*.service 2>/dev/null); do
    mount --bind /dev/null "$f"
  done
fi

mkdir -p "$world/home" "$world/runtime" "$world/tmp"
chmod 0700 "$world/runtime"
export HOME="$world/home" XDG_RUNTIME_DIR="$world/runtime" TMPDIR="$world/tmp"
export VORLU_TEST_WORLD="$world"
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS VORLU_SIGNIN_DIR VORLU_SHARED_SIGNIN

inner=("$@")
if [ $display = 1 ]; then
  if [ $wm = 1 ]; then
    inner=(sh -c 'openbox --sm-disable >/dev/null 2>&1 & for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done; exec "$@"' wm "$@")
  fi
  inner=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${inner[@]}")
fi

status=0
if [ $bus = 1 ]; then
  if [ $keyring = 1 ]; then
    dbus-run-session -- sh -c 'printf %s vorlu-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' run "${inner[@]}" || status=$?
  else
    # A bus with the machine's services less every Secret Service provider,
    # so that no keyring is started on demand either.
    mkdir -p "$world/dbus-services"
    for f in /usr/share/dbus-1/services/*.service; do
      [ -e "$f" ] || continue
      grep -qE '^Name=(org\.freedesktop\.secrets|org\.freedesktop\.impl\.portal\.Secret|org\.gnome\.keyring.*)$' "$f" && continue
      ln -s "$f" "$world/dbus-services/"
    done
    cat > "$world/dbus-session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$world</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$world/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$world/dbus-session.conf" -- "${inner[@]}" || status=$?
  fi
else
  "${inner[@]}" || status=$?
fi
exit $status
