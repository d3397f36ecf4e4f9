#!/usr/bin/env bash
# make test-debian13: runs `make test` from a fresh clone of this repository inside a Debian 13
# root, so that the release users have beside Debian 12 (Wine 10, clang 19, mingw-w64 g++ 14)
# is tested on every run, not only the release this machine has.
#
#   scripts/debian13.sh              a fresh clone of HEAD, then `make test` in it, in the root
#   scripts/debian13.sh run CMD...   CMD in the root (for a look around: run bash)
#
# The root is made once with Debian's debootstrap (minbase) from the mirror that this machine's
# apt sources name, and kept between runs in KW_DEBIAN13_ROOT (default
# /var/cache/keelwright/debian13): its packages are installed by the clone's own `make test` the
# first time, as on any fresh machine. Remove that folder to start from nothing again. The
# clone lives in the root's /srv/keelwright and stays until the next run, for a look at its logs.
#
# Inside, the command runs as root with no environment but PATH, HOME and TERM: no locale, as in
# a minimal machine, a container or a service. /proc, /sys and /dev are bound into the root and
# /tmp and /dev/shm are fresh tmpfs, all in a mount namespace of its own (unshare --mount), so
# nothing stays mounted once it ends, on failure or Ctrl-C too. Needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
root=${KW_DEBIAN13_ROOT:-/var/cache/keelwright/debian13}
suite=trixie

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "debian13.sh: needs root, or sudo" >&2; exit 1; }
  exec sudo KW_DEBIAN13_ROOT="$root" bash "$0" "$@"
fi

# The URI of this machine's apt sources that serves its own release (suite $1), read from the
# one-line lists and from the deb822 .sources files alike. Empty when none does.
source_uri() {
  local want=$1
  {
    grep -hsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      sed -E 's/\[[^]]*\]//' | awk -v s="$want" '$3 == s { print $2 }'
    awk -v s="$want" '
      FNR == 1 || /^[[:space:]]*$/ { if (uri != "" && hit) print uri; uri = ""; hit = 0 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
      END { if (uri != "" && hit) print uri }' /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1
}

make_root() {
  local codename mirror security new=$root.new
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  mirror=$(source_uri "$codename")
  security=$(source_uri "$codename-security")
  if [ -z "$mirror" ]; then
    echo "debian13.sh: no Debian mirror for '$codename' in this machine's apt sources" >&2
    return 1
  fi
  if ! command -v debootstrap >/dev/null; then
    echo "Installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  echo "Making a Debian 13 root in $root from $mirror (takes a minute)"
  rm -rf "$new"
  debootstrap --variant=minbase "$suite" "$new" "$mirror" >"$(dirname "$root")/debootstrap.log" 2>&1 || {
    echo "debian13.sh: debootstrap failed; see $(dirname "$root")/debootstrap.log" >&2
    return 1
  }
  {
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    if [ -n "$security" ]; then
      echo "deb $security $suite-security main"
    fi
  } >"$new/etc/apt/sources.list"
  # What the README asks for before the two commands on a minimal machine.
  in_root "$new" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git make >/dev/null'
  mv "$new" "$root"
}

# Ends every process whose root is the folder $1. One left behind (a wineserver, say) would keep
# its mount namespace, and so the mounts, alive.
stop_leftovers() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$1" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  return 0
}

# Runs "$@" in the root $1, in a mount namespace of its own that goes with the command.
in_root() {
  local dir=$1
  shift
  local status=0
  trap 'stop_leftovers "$dir"; exit 130' INT TERM
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  unshare --mount --propagation private -- bash -euc '
    dir=$1
    shift
    mount -t proc proc "$dir/proc"
    mount --rbind /sys "$dir/sys"
    mount --rbind /dev "$dir/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
    mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
    exec chroot "$dir" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' in-root "$dir" "$@" 9>&- || status=$?
  stop_leftovers "$dir"
  trap - INT TERM
  return $status
}

# The root by its canonical name, which is how the kernel names the root of each process in it
# (/proc/PID/root): a trailing slash, a "..", or a link on the way in KW_DEBIAN13_ROOT would
# otherwise hide the processes that stop_leftovers must end.
mkdir -p "$(dirname "$root")"
root=$(realpath -m "$root")

# One run at a time: a second would share the root's clone, and its end stops every process in
# the root.
exec 9>"$root.lock"
flock -n 9 || { echo "debian13.sh: another run uses $root" >&2; exit 1; }

[ -f "$root/etc/debian_version" ] || make_root

if [ "${1:-}" = run ]; then
  shift
  in_root "$root" "$@"
  exit
fi

echo "Debian 13 root: $root ($(du -sh "$root" 2>/dev/null | cut -f1)); a fresh clone of $(git rev-parse --short HEAD)"
rm -rf "$root/srv/keelwright"
git clone -q --no-hardlinks "$repo" "$root/srv/keelwright"
in_root "$root" bash -c 'cd /srv/keelwright && make test'
