# Sourced by the end-to-end scripts. On Windows a program works in the folder that holds it,
# wherever it was started: run under an emulator (Wine), each program named by the variables
# given is copied, with TDLib's DLL beside it, into the current folder (the case's own), and the
# variable then names the copy. Without an emulator nothing changes.
#   copy_programs_here EMULATOR_COUNT VARIABLE...
copy_programs_here() {
  local count=$1 name program
  shift
  ((count)) || return 0
  for name in "$@"; do
    program=${!name}
    cp "$program" .
    [[ -e tdjson.dll ]] || cp "$(dirname "$program")/tdjson.dll" .
    printf -v "$name" '%s' "$PWD/$(basename "$program")"
  done
}

# The files in the current folder other than the programs' copies and TDLib's DLL.
files_made_here() {
  ls -A | grep -vxF -e tdjson.dll -e signal-reader.exe -e signal-chats.exe || true
}
