#!/usr/bin/env bash
# Creates the test PKI in the folder given as first argument. (Filled in by the certificate work.)
set -euo pipefail
mkdir -p "$1" && touch "$1/.pronto"
