# Sourced by the release's shell tests: the count of failures, fail() to report one, and verdict() to end.
#   fail TEXT...        prints "FAIL: TEXT" and counts it
#   verdict PREFIX      prints PREFIX and the count ("PREFIX0 failure(s)"); its status is the test's result,
#                       so it comes last
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
verdict() {
    echo "$1$failures failure(s)"
    [ "$failures" -eq 0 ]
}
