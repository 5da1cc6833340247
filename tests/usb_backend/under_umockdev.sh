#!/bin/sh
# Runs a test program under umockdev's preload. The preload comes before a sanitizer's
# runtime, which AddressSanitizer would otherwise refuse.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
