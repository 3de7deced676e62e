#!/bin/sh
# Starts the installed station. The program lies in /usr/lib/vorlanix-monitoring, where no user can
# change it; its program directory (resource files, Station.ini, configurations, password file,
# data) is the site-wide folder /var/lib/vorlanix-monitoring, writable by the group vorlanix.
# Paths are found from this script's own place, so a package unpacked under another root runs too.
set -e
here=$(dirname "$(readlink -f "$0")")
root=$(cd "$here/../.." && pwd)
[ "$root" = / ] && root=
VORLANIX_PROGRAM_DIR=$root/var/lib/vorlanix-monitoring
export VORLANIX_PROGRAM_DIR
if [ ! -d "$VORLANIX_PROGRAM_DIR" ] || [ ! -w "$VORLANIX_PROGRAM_DIR" ]; then
  echo "vorlanix-monitoring: the program directory $VORLANIX_PROGRAM_DIR is missing or not writable for" \
    "$(id -un); add the user to the group vorlanix (sudo adduser $(id -un) vorlanix) and log in again" >&2
fi
# Files the station makes there stay writable for the other station users of the group.
umask 002
exec "$root/usr/lib/vorlanix-monitoring/VorlanixMonitoring" "$@"
