"""The release command (scripts/release.sh runs it): the team's payload made into the Translation folder, its zip
and the players' setup program, swapped into --out in place of the last release."""
