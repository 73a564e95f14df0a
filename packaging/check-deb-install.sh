#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-deb-install.sh DEB_DIR
#
# Installs the packages of DEB_DIR (./dev deb) into this machine's own root
# with apt-get, as root, and checks what a shop's administrator relies on:
# every file where it belongs, the service's user, its data folder and its
# unit enabled, the sample configuration accepted, and the service started
# from the package answering /healthz, making its token and stopping cleanly
# on SIGTERM. Then it removes the service (its data stays), purges every
# package (the data goes) and checks that nothing of them is left but the
# system user, which Debian keeps. The packages are purged also when a check
# fails, so the machine ends as it was, less any earlier install of them.
set -euo pipefail
debs=$(cd "${1:?usage: check-deb-install.sh DEB_DIR}" && pwd)
packages=(libvand1 libvand-dev vand-tools vandd)
unit=/lib/systemd/system/vandd.service
here=$(cd "$(dirname "$0")" && pwd)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

fail() { echo "check-deb-install: $*" >&2; exit 1; }
step() { echo "check-deb-install: $*"; }
[ "$(id -u)" -eq 0 ] || fail "must run as root: it installs into this machine's root"
shopt -s nullglob
files=("$debs"/*.deb)
[ ${#files[@]} -eq ${#packages[@]} ] || fail "expected ${#packages[@]} packages in $debs, found ${#files[@]}"

# Waits for another apt or dpkg on the machine instead of failing.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=900)
work=$(mktemp -d)
service_pid=""
cleanup() {
  local status=$?
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill -KILL "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  if dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | grep -q '^[ir]'; then
    "${apt[@]}" purge "${packages[@]}" >"$work/cleanup.log" 2>&1 || cat "$work/cleanup.log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# A purge keeps the user; one left by an earlier run goes first, so that
# the install is seen to make it.
if ! dpkg-query -W -f='${db:Status-Abbrev}' vandd 2>/dev/null | grep -q '^i' &&
   [ "$(getent passwd vandd | cut -d: -f6)" = /var/lib/vandd ]; then
  userdel vandd
  ! getent group vandd >/dev/null || groupdel vandd
fi

step "installing ${files[*]##*/}"
"${apt[@]}" install --reinstall "${files[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
version=$(dpkg-query -W -f='${Version}' vandd)
project=$(sed -n 's/^project(VandDll VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
[ "$version" = "$project" ] || fail "the packages are version $version, the project $project"

# Each package owns its files, and they are there.
owned() {
  local package=$1 path list
  shift
  list=$(dpkg-query -L "$package")
  for path in "$@"; do
    grep -qx "$path" <<<"$list" || fail "$package does not hold $path"
    [ -e "$path" ] || fail "$path of $package is not installed"
  done
}
lib=/usr/lib/$multiarch
owned libvand1 "$lib/libvand.so.1" "$lib/libVandDll.so.1"
owned libvand-dev /usr/include/vand.h /usr/include/vanddll.h "$lib/libvand.so" "$lib/libVandDll.so" \
      "$lib/libvand.a" "$lib/pkgconfig/vand.pc" "$lib/pkgconfig/vanddll.pc" \
      "$lib/cmake/Vand/VandConfig.cmake" /usr/share/man/man3/libvand.3.gz
owned vand-tools /usr/bin/vandctl /usr/bin/vand-sim /usr/share/vanddll/sim/data \
      /usr/share/man/man1/vandctl.1.gz /usr/share/man/man1/vand-sim.1.gz
owned vandd /usr/sbin/vandd "$unit" /etc/vandd/vandd.toml /usr/share/man/man8/vandd.8.gz \
      /usr/share/doc/VandDll/vandd-api.md
# The page names the files where the packages put them.
page=$(zcat /usr/share/man/man8/vandd.8.gz | sed 's/\\&//g; s/\\-/-/g')
for path in /etc/vandd/vandd.toml /usr/share/doc/VandDll/vandd-api.md; do
  grep -qF "$path" <<<"$page" || fail "vandd(8) does not name $path"
done
dpkg-query -W -f='${Conffiles}\n' vandd | grep -q '^ /etc/vandd/vandd.toml ' ||
  fail "/etc/vandd/vandd.toml is not a configuration file of vandd"
# The programs find the libraries in the system's folder, with no run path.
unset LD_LIBRARY_PATH
for program in /usr/bin/vandctl /usr/sbin/vandd; do
  ! grep -Eq 'R(UN)?PATH' <<<"$(readelf -d "$program")" || fail "$program has a run path"
  "$program" --version >/dev/null || fail "$program --version failed"
done
[ "$(pkg-config --modversion vand)" = "$project" ] || fail "pkg-config vand gives $(pkg-config --modversion vand)"

step "the user, the data folder and the unit"
entry=$(getent passwd vandd) || fail "no user vandd"
IFS=: read -r _ _ uid _ _ home shell <<<"$entry"
[ "$uid" -lt 1000 ] || fail "vandd is no system user (uid $uid)"
[ "$home" = /var/lib/vandd ] || fail "the home of vandd is $home"
case $shell in */nologin | */false) ;; *) fail "vandd may log in ($shell)" ;; esac
getent group vandd >/dev/null || fail "no group vandd"
id -nG vandd | tr ' ' '\n' | grep -qx dialout || fail "vandd is not in dialout: $(id -nG vandd)"
[ "$(stat -c '%a %U %G' /var/lib/vandd)" = "750 vandd vandd" ] ||
  fail "/var/lib/vandd is $(stat -c '%a %U %G' /var/lib/vandd)"
[ "$(systemctl is-enabled vandd.service 2>&1)" = enabled ] ||
  fail "vandd.service is not enabled: $(systemctl is-enabled vandd.service 2>&1)"
[ "$(readlink -f /etc/systemd/system/multi-user.target.wants/vandd.service)" = "$(readlink -f "$unit")" ] ||
  fail "multi-user.target does not want vandd.service"
"$here/check_unit.sh" "$unit"
/usr/sbin/vandd --check-config /etc/vandd/vandd.toml || fail "vandd --check-config refuses /etc/vandd/vandd.toml"

# The service as its unit starts it: the unit's command as the unit's user,
# in its folder with its umask. setpriv runs the program itself (runuser
# would stand between, and die of the signal rather than report the
# program's status). Under systemd, systemd starts it.
health() { curl -fsS --max-time 2 "http://$1/healthz" >/dev/null 2>&1; }
wait_health() {
  local listen=$1 tries
  for ((tries = 0; tries < 150; tries++)); do
    health "$listen" && return 0
    [ -z "$service_pid" ] || kill -0 "$service_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
token=$(sed -n 's/^token_file *= *"\(.*\)".*/\1/p' /etc/vandd/vandd.toml)
[ -n "$token" ] || fail "no token_file in /etc/vandd/vandd.toml"
user=$(sed -n 's/^User=//p' "$unit")
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$user" = vandd ] && [ -n "$exec_start" ] || fail "the unit has User=$user ExecStart=$exec_start"
if [ -d /run/systemd/system ]; then
  step "starting vandd.service with systemctl"
  listen=127.0.0.1:8411
  systemctl start vandd.service || { journalctl -u vandd.service -n 40 >&2 || true; fail "systemctl start failed"; }
  wait_health "$listen" || { journalctl -u vandd.service -n 40 >&2 || true; fail "no /healthz on $listen"; }
else
  # A test copy of the configuration on a free port: another service on
  # this machine may hold 8411.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  listen=127.0.0.1:$port
  chmod 0755 "$work"
  config=$work/vandd.toml
  sed "s/^listen *=.*/listen = \"$listen\"/" /etc/vandd/vandd.toml >"$config"
  chmod 0644 "$config"
  rm -f "$token"
  read -r -a command <<<"${exec_start//\/etc\/vandd\/vandd.toml/$config}"
  step "starting ${command[*]} as $user (systemd is not running)"
  (
    cd /var/lib/vandd
    umask 0077
    exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      setpriv --reuid="$user" --regid="$user" --init-groups --no-new-privs -- "${command[@]}"
  ) 2>"$work/vandd.log" &
  service_pid=$!
  wait_health "$listen" || { cat "$work/vandd.log" >&2; fail "no /healthz on $listen"; }
fi
[ -f "$token" ] || fail "no token file $token"
[ "$(stat -c '%a %U' "$token")" = "600 vandd" ] || fail "the token file is $(stat -c '%a %U' "$token")"
auth="Authorization: Bearer $(cat "$token")"
curl -fsS --max-time 5 -H "$auth" "http://$listen/api/v1/scales" >/dev/null || fail "GET /api/v1/scales with the token failed"
status=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://$listen/api/v1/scales")
[ "$status" = 401 ] || fail "GET /api/v1/scales without the token gave $status"

if [ -d /run/systemd/system ]; then
  systemctl stop vandd.service
  [ "$(systemctl show -P Result vandd.service)" = success ] || fail "vandd.service did not stop cleanly"
else
  kill -TERM "$service_pid"
  for ((tries = 0; tries < 300; tries++)); do
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$service_pid" 2>/dev/null && fail "vandd still runs a minute after SIGTERM"
  status=0
  wait "$service_pid" || status=$?
  service_pid=""
  [ "$status" -eq 0 ] || { cat "$work/vandd.log" >&2; fail "vandd exited $status on SIGTERM"; }
  grep -qF "$token" "$work/vandd.log" || { cat "$work/vandd.log" >&2; fail "vandd did not say where its token is"; }
fi
# Its state is its own, and no one else's to read.
[ "$(stat -c '%a %U' /var/lib/vandd/vandd.db)" = "600 vandd" ] ||
  fail "the database is $(stat -c '%a %U' /var/lib/vandd/vandd.db)"
step "vandd served /healthz on $listen, made its token and stopped on SIGTERM"

# The administrator's changes to the configuration outlive a reinstall.
echo "# changed by check-deb-install" >>/etc/vandd/vandd.toml
"${apt[@]}" install --reinstall "$debs"/vandd_*.deb >"$work/reinstall.log" 2>&1 ||
  { cat "$work/reinstall.log" >&2; fail "apt-get install --reinstall vandd failed"; }
grep -qx "# changed by check-deb-install" /etc/vandd/vandd.toml || fail "a reinstall undid a change to /etc/vandd/vandd.toml"

# Removing keeps the data and the configuration; purging takes both.
"${apt[@]}" remove vandd >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
[ ! -e /usr/sbin/vandd ] || fail "/usr/sbin/vandd is left after remove"
[ -f "$token" ] || fail "remove took the data folder"
[ -f /etc/vandd/vandd.toml ] || fail "remove took the configuration"
"${apt[@]}" purge "${packages[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
for path in /var/lib/vandd /etc/vandd/vandd.toml /etc/systemd/system/multi-user.target.wants/vandd.service \
            "$unit" /usr/bin/vandctl "$lib/libvand.so.1" /usr/include/vand.h; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after purge"
done
getent passwd vandd >/dev/null || fail "purge removed the user vandd, whose files may remain elsewhere"
step "installed, checked, started, stopped and purged: ${packages[*]} $version"
