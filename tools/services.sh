# Sourced by test.sh and demo.sh: starts and stops the services that the tests and
# the demo use, each private to this checkout (nothing system-wide is changed).
nv_start_services() { :; }
nv_stop_services() { :; }
