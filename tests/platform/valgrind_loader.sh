#!/usr/bin/env bash
# The picture loader under valgrind over the fuzz seeds and regression inputs: any read of a byte
# that no decoder filled (as a cut BMP once left in the picture) fails the test.
#   valgrind_loader.sh LOAD_CHECK CORPUS_DIR
set -euo pipefail
if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed (scripts/install-deps brings it): the uninitialised-memory pass is skipped"
  exit 77
fi
valgrind -q --error-exitcode=1 --leak-check=no --track-origins=yes "$1" "$2"/*
