#!/usr/bin/env bash
# Prints the deb-src entries that match the machine's own apt sources: for every enabled entry
# that serves binary packages of the release (its suite is the release's codename), the same
# entry for source packages, in the deb822 form of sources.list.d/*.sources. The archive's
# address is the machine's own; nothing here names one.
#
#   apt-source-entries.sh [APT_FOLDER [CODENAME]]   (default /etc/apt and the codename of
#                                                     /etc/os-release)
set -euo pipefail

apt_folder=${1:-/etc/apt}
codename=${2:-}
if [[ -z $codename ]]; then
  codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
fi
[[ -n $codename ]] || { echo "apt-source-entries.sh: no release codename" >&2; exit 1; }

shopt -s nullglob
deb822=("$apt_folder"/sources.list.d/*.sources)
one_line=()
[[ -f $apt_folder/sources.list ]] && one_line+=("$apt_folder/sources.list")
one_line+=("$apt_folder"/sources.list.d/*.list)

# deb822 stanzas: fields may continue on lines that start with white space; "#" lines are
# comments. A stanza is kept when Types holds "deb", Suites holds the codename and it is not
# disabled; its URIs, Components and Signed-By (a keyring's path) are kept as they are.
if ((${#deb822[@]})); then
  awk -v codename="$codename" '
    function has(list, word,    n, i, parts) {
      n = split(list, parts, /[ \t]+/)
      for (i = 1; i <= n; i++) if (parts[i] == word) return 1
      return 0
    }
    function flush() {
      if (has(field["types"], "deb") && has(field["suites"], codename) &&
          tolower(field["enabled"]) != "no" && field["uris"] != "") {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", field["uris"], codename, field["components"]
        if (field["signed-by"] != "" && field["signed-by"] !~ /BEGIN PGP/) printf "Signed-By: %s\n", field["signed-by"]
        printf "\n"
      }
      delete field
      last = ""
    }
    FNR == 1 && NR != 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (last != "") { sub(/^[ \t]+/, ""); field[last] = field[last] " " $0 }; next }
    {
      name = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
      field[name] = value
      last = name
    }
    END { flush() }
  ' "${deb822[@]}"
fi

# One-line entries: "deb [options] URI suite component...".
if ((${#one_line[@]})); then
  awk -v codename="$codename" '
    /^[ \t]*deb[ \t]/ {
      line = $0
      sub(/^[ \t]*deb[ \t]+/, "", line)
      signed = ""
      if (line ~ /^\[/) {
        options = substr(line, 2, index(line, "]") - 2)
        line = substr(line, index(line, "]") + 1)
        n = split(options, parts, /[ \t]+/)
        for (i = 1; i <= n; i++) if (parts[i] ~ /^signed-by=/) signed = substr(parts[i], 11)
      }
      n = split(line, words, /[ \t]+/)
      start = words[1] == "" ? 2 : 1
      if (words[start + 1] != codename) next
      components = ""
      for (i = start + 2; i <= n; i++) if (words[i] != "" && words[i] !~ /^#/) components = components (components == "" ? "" : " ") words[i]; else if (words[i] ~ /^#/) break
      printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", words[start], codename, components
      if (signed != "") printf "Signed-By: %s\n", signed
      printf "\n"
    }
  ' "${one_line[@]}"
fi
