# Sourced by the build and test scripts: `stage_begin NAME` ... `stage_end`
# prints how long the stage took in wall time and in processor time of the
# commands it ran (children of this shell that have ended), so that a slow CI
# run shows where its time went.  scripts/ci-time collects these lines.

_stage_ticks() {
    # user and system time of this shell's ended children, in clock ticks
    # (fields 16 and 17 of /proc/<pid>/stat, after the command name)
    local stat
    stat=$(</proc/$$/stat)
    stat=${stat##*) }
    set -- $stat
    echo $((${14} + ${15}))
}

stage_begin() {
    _stage_name=$1
    _stage_wall=$(date +%s.%N)
    _stage_cpu=$(_stage_ticks)
}

stage_end() {
    awk -v name="$_stage_name" -v start="$_stage_wall" -v now="$(date +%s.%N)" \
        -v ticks="$(($(_stage_ticks) - _stage_cpu))" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "stage %s: %.0f s wall, %.0f s processor\n", name, now - start, ticks / hz }'

}
