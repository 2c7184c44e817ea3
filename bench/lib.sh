# Helpers shared by the whole-run timing scripts in bench/; sourced, not run.
# The caller sets $here (the repository root) and $work (a temporary folder).

now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }

# Sets cpu to the user + system CPU time (us) of all finished children so far,
# from the `times` builtin, parsed in the shell so that no new child counts.
cpu_us() {
  local line t frac sum=0
  # Not in a command substitution: that subshell has no children of its own.
  times >"$work/times"
  { read -r line; read -r line; } <"$work/times"
  for t in $line; do  # 0m0.264s
    [[ $t =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || continue
    frac=${BASH_REMATCH[3]}000000
    sum=$((sum + 10#${BASH_REMATCH[1]} * 60000000 + 10#${BASH_REMATCH[2]} * 1000000 + 10#${frac:0:6}))
  done
  cpu=$sum
}

# Builds bench/run_measured into $work once; it reports a process's own CPU
# time apart from its children's, and its peak resident memory.
build_helpers() {
  cc -O2 -o "$work/run_measured" "$here/bench/run_measured.c"
}

# measure PROGRAM [ARG...]: runs it through run_measured (standard streams
# pass through) and sets self_us, children_us, peak_kb, wall_us, status.
measure() {
  "$work/run_measured" "$work/measured" "$@"
  read -r self_us children_us peak_kb wall_us status total_us <"$work/measured"
}

# plugin_binary: the plugin under test, from $PLUGIN or the default build.
plugin_binary() {
  local p
  p=$(realpath "${PLUGIN:-$here/build/patching-plugin}")
  [ -x "$p" ] || { echo "no plugin binary at $p (run scripts/build)" >&2; exit 1; }
  echo "$p"
}

# write_config FILE: the example configuration with logLevel INFO, as a
# production agent would run it.
write_config() {
  sed 's/"logLevel": *"[A-Z]*"/"logLevel": "INFO"/' "$here/examples/config.json" >"$1"
}
