# Sourced by the test scripts here: fail says what is wrong and marks the run failed; a script
# goes on checking and ends with 'exit $status'.
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
