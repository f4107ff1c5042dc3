# The end-to-end scripts' reporting, sourced by each: one `ok - ...` or
# `not ok - ...` line per check and a closing `N passed, M failed` line.

PASSED=0
FAILED=0

pass() {
    echo "ok - $1"
    PASSED=$((PASSED + 1))
}

# fail DESCRIPTION [DETAIL...]: details are printed as comment lines.
fail() {
    echo "not ok - $1"
    shift
    local line
    for line in "$@"; do
        [[ -n $line ]] && sed 's/^/#   /' <<<"$line"
    done
    FAILED=$((FAILED + 1))
}

finish() {
    echo "$PASSED passed, $FAILED failed"
    ((FAILED == 0)) && exit 0
    exit 1
}

# check DESCRIPTION COMMAND...: passes when the command succeeds; its output
# and exit status are shown only on failure.
check() {
    local description=$1 output status
    shift
    if output=$("$@" 2>&1); then
        pass "$description"
    else
        status=$?
        fail "$description" "$output" "exit status $status"
    fi
}

# Prints the value of KEY in a line of key=value fields.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
