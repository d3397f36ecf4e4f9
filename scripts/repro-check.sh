#!/usr/bin/env bash
# Builds the release zips a second time, in a build folder of its own, and checks that the
# executables and the zips are byte-identical with those in dist/ (scripts/dist.sh, which builds
# in build/dist). dist/ is brought up to date from the sources first, so that zips left there by
# an earlier commit are never what the second build is held to (after make dist, as in make
# test, that build has nothing left to do). Then checks what a Windows user finds in each zip
# (zip_contents below), and the sums of the zips themselves (dist/SHA256SUMS).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# One date for both builds, even should a commit land between them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
bash scripts/dist.sh dist build/dist >/dev/null
work=build/repro
rm -rf "$work"
bash scripts/dist.sh "$work/out" "$work/build" >/dev/null

failed=0
compare() {
  if cmp -s "$1" "$2"; then
    echo "same bytes: $1 and $2"
  else
    echo "DIFFERENT: $1 and $2"
    failed=1
  fi
}
for target in win32 win64; do
  compare "build/dist/$target/app/Keelwright.exe" "$work/build/$target/app/Keelwright.exe"
  compare "dist/Keelwright-$version-$target.zip" "$work/out/Keelwright-$version-$target.zip"
done

wrong() {
  echo "WRONG: $*"
  failed=1
}

# The key, the value and the value's form (a FolderEnd) of the row $1 of repair/repair.cpp's
# table, one a line, as the program holds them: read from the source, not from the read-me's
# generator, so that a read-me that drifted from the program is seen.
table_row() {
  sed -n "/^const RepairTarget $1 = {/,/^};/p" repair/repair.cpp |
    sed -n '3p;4p;s/^ *FolderEnd::\([A-Za-z]*\),$/\1/p' | sed 's/^ *u"\(.*\)",$/\1/; s/\\\\/\\/g'
}

# Each line of stdin that follows a line holding $1, less its indent: what the read-me says
# beside a key or a value.
after() {
  K=$1 awk 'index($0, ENVIRON["K"]) { next_one = 1; next }
    next_one { sub(/^ */, ""); print }
    { next_one = 0 }'
}

# Whether every line of the file $1 ends in CRLF: no line ends in a bare LF, and there are as
# many CRs as LFs, so no CR stands elsewhere and no line is left unended.
crlf_lines() {
  local lf cr bare
  lf=$(tr -cd '\n' <"$1" | wc -c)
  cr=$(tr -cd '\r' <"$1" | wc -c)
  bare=$(grep -c -v $'\r$' "$1")
  [ "$lf" -gt 0 ] && [ "$bare" -eq 0 ] && [ "$cr" -eq "$lf" ] && return
  echo "$lf LFs, $cr CRs, $bare lines not ending in CRLF"
  return 1
}

# What a Windows user finds in the zip $1: the program, the read-me, the licence and the sums,
# nothing else; the texts in CRLF lines, which Notepad reads on any Windows; a read-me in plain
# text, not Markdown; sums that check and list every other file; and, in the read-me, the keys,
# values and value forms of the program's table and the captions of its window's buttons.
zip_contents() {
  local zip=$1 dir files text seen row fields key value end arg readme
  dir=$(mktemp -d)
  unzip -q "$zip" -d "$dir"
  files=$(unzip -Z1 "$zip" | LC_ALL=C sort | xargs)
  [ "$files" = "Keelwright.exe LICENSE.txt README.txt SHA256SUMS" ] || wrong "$zip holds $files"
  for text in README.txt LICENSE.txt; do
    [ -f "$dir/$text" ] || continue
    seen=$(crlf_lines "$dir/$text") || wrong "$zip: $text: $seen"
  done
  if [ -f "$dir/SHA256SUMS" ]; then
    (cd "$dir" && sha256sum --quiet --strict -c SHA256SUMS) || wrong "$zip: sha256sum -c failed"
    seen=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort | xargs)
    [ "$seen" = "Keelwright.exe LICENSE.txt README.txt" ] || wrong "$zip: SHA256SUMS lists $seen"
  fi
  [ -f "$dir/README.txt" ] || { rm -rf "$dir"; return; }
  readme=$(tr -d '\r' <"$dir/README.txt")
  seen=$(grep -nE '^ *#|`|\*\*|\| *-{3}|\[[^]]*\]\([^)]*\)' <<<"$readme") &&
    wrong "$zip: Markdown in README.txt: $seen"
  seen=$(LC_ALL=C grep -n '[^ -~]' <<<"$readme") && wrong "$zip: README.txt not plain ASCII: $seen"
  seen=$(awk 'length > 78 { print NR ": " length " columns" }' <<<"$readme")
  [ -z "$seen" ] || wrong "$zip: README.txt lines longer than 78 columns: $seen"

  # Each row's key is named with its own value, in the table and in the reg query command, and
  # its example value ends as the row's form says; every key that the read-me names, less the
  # WOW6432Node of 64-bit Windows, is one of the rows'.
  local keys="" buttons
  for row in FS9 FSX; do
    mapfile -t fields < <(table_row "$row")
    if [ "${#fields[@]}" -ne 3 ]; then
      wrong "repair/repair.cpp: no key, value and form in row $row"
      continue
    fi
    key="HKLM\\${fields[0]}" value=${fields[1]} end=${fields[2]}
    keys+="$key"$'\n'
    arg=$value
    [[ $value == *" "* ]] && arg="\"$value\""
    seen=$(after "$key" <<<"$readme")
    grep -qFx "value  $value" <<<"$seen" || wrong "$zip: README.txt: no value $value under $key"
    grep -qFx "/v $arg /reg:32" <<<"$seen" || wrong "$zip: README.txt: no reg query of $value in $key"
    seen=$(grep -vFx -e "value  $value" -e "/v $arg /reg:32" <<<"$seen") &&
      wrong "$zip: README.txt gives $key, then: $seen"
    seen=$(after "value  $value" <<<"$readme")
    case $end in
      ClosingBackslash) [[ $seen == data*[^\\]\\ ]] ;;
      NoClosingBackslash) [[ $seen == data*[^\\] ]] ;;
      *) false ;;
    esac || wrong "$zip: README.txt shows $value as \"$seen\"; the program's form is $end"
  done
  local wow="HKLM\\SOFTWARE\\WOW6432Node\\" software="HKLM\\SOFTWARE\\"
  while read -r seen; do
    grep -qFx "${seen/#"$wow"/"$software"}" <<<"$keys" ||
      wrong "$zip: README.txt names the key $seen"
  done < <(grep -o 'HKLM\\[^"]*' <<<"$readme")

  # The buttons that it tells the user to press are the window's two.
  buttons=$(sed -n 's/.*u"\(Repair [^"]*\)".*/\1/p' app/form1_win32.cpp)
  [ "$(wc -l <<<"$buttons")" -eq 2 ] || wrong "app/form1_win32.cpp: repair buttons: $buttons"
  while read -r seen; do
    grep -qF "\"$seen\"" <<<"$readme" || wrong "$zip: README.txt: no button \"$seen\""
  done <<<"$buttons"
  rm -rf "$dir"
}

# The zips' own sums, for whoever publishes them beside the zips: every zip, nothing else.
if (cd dist && sha256sum --quiet --strict -c SHA256SUMS); then
  seen=$(sed 's/^[0-9a-f]\{64\}  //' dist/SHA256SUMS | LC_ALL=C sort | xargs)
  want="Keelwright-$version-win32.zip Keelwright-$version-win64.zip"
  [ "$seen" = "$want" ] && echo "dist/SHA256SUMS checks the zips" || wrong "dist/SHA256SUMS lists $seen"
else
  wrong "dist/SHA256SUMS does not check"
fi
cmp -s dist/SHA256SUMS "$work/out/SHA256SUMS" || wrong "dist/SHA256SUMS differs from the second build's"

for target in win32 win64; do
  before=$failed
  failed=0
  zip_contents "$work/out/Keelwright-$version-$target.zip"
  [ "$failed" = 0 ] && echo "as a user finds it: $work/out/Keelwright-$version-$target.zip"
  failed=$((before | failed))
done
exit $failed
