# Prints what zsh's completion offers for each given command line, as a user
# gets it: an interactive zsh on a pseudo-terminal (zpty), with the
# completions of FOLDER on fpath, types each line and a Tab. The matches are
# those that zsh itself computes for every compadd call (compadd -O), sorted,
# one line of words per command line.
#
#   zsh -f zsh-complete.zsh FOLDER WORK LINE...
#
# Each wait on the shell is bounded: a line whose answer does not come within
# 20 s ends the run with exit code 1.
zmodload zsh/zpty || exit 1
folder=$1 work=$2
shift 2
out=$work/zsh-matches
zpty shell "zsh -f -i" || exit 1
zpty -w shell "PS1='> '; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' menu no; cd ${(q)work}"
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \"\${m[@]}\" >>${(q)out}; builtin compadd \"\$@\"; }"
# True once the shell has written its marker after what it was given (20 s at most).
await_marker() {
  zpty -w shell "print -r -- '-- end' >>${(q)out}"
  local i
  for (( i = 0; i < 200; ++i )); do
    [[ -f $out && $(tail -n 1 $out) == '-- end' ]] && return 0
    sleep 0.1
  done
  return 1
}
: >$out
await_marker || { print -r -- "the shell did not start within 20 s"; exit 1; }
result=0
for line in "$@"; do
  : >$out
  zpty -w -n shell "$line"$'\t'
  # The line is then dropped, and the marker written once the completion is over.
  zpty -w -n shell $'\C-e\C-u'
  if ! await_marker; then
    print -r -- "no answer for \"$line\" within 20 s"
    result=1
    break
  fi
  local -a matches=(${(f)"$(<$out)"})
  matches=(${(ou)matches:#-- end})
  print -r -- "${matches[*]}"
done
zpty -d shell
exit $result
