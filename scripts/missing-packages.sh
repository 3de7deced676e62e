# missing-packages.sh: sourced by the scripts that install Debian packages.
#
# missing_packages NEED...: sets the array missing to the NEEDs ("package:why") whose package is not
# installed. One query for all of them, read without further processes, so a machine that has
# everything pays one dpkg-query; a package dpkg has never heard of is missing too.
missing_packages() {
  local names=() n p s
  for n in "$@"; do names+=("${n%%:*}"); done
  local -A state=()
  while read -r p s; do state[$p]=$s; done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${names[@]}" 2>/dev/null || true)
  missing=()
  for n in "$@"; do
    [ "${state[${n%%:*}]:-}" = installed ] || missing+=("$n")
  done
}
