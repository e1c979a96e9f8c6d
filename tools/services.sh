# shellcheck shell=bash
# Sourced by test.sh and demo.sh: starts and stops the services that the tests and
# the demo use, each private to this checkout (nothing system-wide is changed).
#
# nv_start_services  starts (or reuses) a PostgreSQL cluster of this checkout in
#                    build-services/pg, listening on a Unix socket in that folder and on
#                    127.0.0.1 port $NV_PG_PORT (55432), trust authentication; exports
#                    PGHOST, PGPORT, PGUSER and NV_PG_AVAILABLE=1.
#                    Then writes the ODBC data sources of that server (nv_odbc_sources).
# nv_odbc_sources    writes build-services/odbc/odbcinst.ini and odbc.ini, user-level
#                    files of this checkout (nothing under /etc is changed): the data
#                    source nv-reinf-pg (Debian's PostgreSQL ODBC driver, the private
#                    server) and nv-reinf-sqlite (the SQLite ODBC driver; the database
#                    file is named in the connection string); exports ODBCSYSINI, ODBCINI,
#                    NV_ODBC_DSN_PG and NV_ODBC_DSN_SQLITE for the data sources whose
#                    driver is installed.
# nv_stop_services   stops the cluster if this shell started it; a cluster that was
#                    already running (another shell of the same checkout uses it) is left
#                    alone. `nv_stop_services --forcar` stops it in any case.
#
# When the server cannot be started the tests that need it are skipped, unless
# NV_REQUIRE_PG=1 (set by default under CI), in which case nv_start_services fails.
#
# Written for shells with `set -euo pipefail`: every test is in a condition.

NV_SERVICES_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

_nv_log() { echo "services: $*" >&2; }

# Newest server installed under /usr/lib/postgresql/<version>/bin.
_nv_pg_bin() {
    local d best=""
    for d in /usr/lib/postgresql/*/bin; do
        if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
            if [ -z "$best" ] || [ "$(printf '%s\n%s\n' "$best" "$d" | sort -V | tail -n1)" = "$d" ]; then
                best=$d
            fi
        fi
    done
    [ -n "$best" ] || return 1
    echo "$best"
}

# initdb and the server refuse to run as root: as root they run as `postgres`.
_nv_as_pg() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# Folder of the cluster. Under the checkout when the server user can reach it and the
# socket path fits the 107-byte limit; otherwise a folder in /tmp named after the
# checkout, so that every shell of this checkout still finds the same cluster.
_nv_pg_dir() {
    local dir=${NV_SERVICES_DIR:-$NV_SERVICES_ROOT/build-services}/pg
    if _nv_pg_dir_usable "$dir"; then
        echo "$dir"
        return 0
    fi
    local sum
    sum=$(printf '%s' "$NV_SERVICES_ROOT" | cksum | cut -d' ' -f1)
    dir=${TMPDIR:-/tmp}/nv-services-$sum/pg
    if _nv_pg_dir_usable "$dir"; then
        echo "$dir"
        return 0
    fi
    return 1
}

_nv_pg_dir_usable() {
    local dir=$1
    case $dir in *[!A-Za-z0-9_./-]*) return 1 ;; esac
    [ ${#dir} -le 80 ] || return 1
    mkdir -p "$dir" 2>/dev/null || return 1
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$dir" 2>/dev/null || return 1
        chmod 700 "$dir" || return 1
    fi
    _nv_as_pg test -w "$dir" -a -x "$dir" 2>/dev/null
}

# Line n of the server's lock file (4: port, 5: socket folder).
_nv_pg_pidfile_line() {
    sed -n "${2}p" "$1/data/postmaster.pid" 2>/dev/null
}

# Brings the cluster up; the caller holds the lock. Prints the port in use and 1 when
# this call started the server, 0 when it was running already.
_nv_pg_up() {
    local bin=$1 dir=$2 port=$3
    local data=$dir/data
    local version
    version=$(basename "$(dirname "$bin")")

    if [ -f "$data/postmaster.pid" ]; then
        local pid running_port
        pid=$(_nv_pg_pidfile_line "$dir" 1)
        running_port=$(_nv_pg_pidfile_line "$dir" 4)
        if [ -n "$running_port" ] && "$bin/pg_isready" -q -h "$dir" -p "$running_port"; then
            echo "$running_port 0"
            return 0
        fi
        # A lock file left by a server that no longer runs (the machine was reset):
        # remove it unless its process is a live postgres.
        if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = postgres ]; then
            _nv_log "a server of $data is running (pid $pid) but does not answer"
            return 1
        fi
        rm -f "$data/postmaster.pid"
    fi

    if [ ! -f "$data/PG_VERSION" ] || [ "$(cat "$data/PG_VERSION")" != "$version" ]; then
        # Throw-away test cluster: a missing or foreign one is created anew.
        _nv_as_pg rm -rf "$data"
        if ! _nv_as_pg "$bin/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C \
            >"$dir/initdb.log" 2>&1; then
            _nv_log "initdb failed, see $dir/initdb.log"
            return 1
        fi
        _nv_as_pg sh -c "cat >> '$data/postgresql.conf'" <<'EOF'

# Test cluster of the EFD-Reinf checkout: speed over durability.
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
shared_buffers = 64MB
log_min_messages = warning
EOF
    fi

    if ! _nv_as_pg "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
        -o "-c port=$port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir" \
        start >/dev/null 9>&-; then
        _nv_log "the server did not start, see $dir/server.log:"
        tail -n 5 "$dir/server.log" >&2 2>/dev/null || true
        return 1
    fi
    echo "$port 1"
}

nv_start_services() {
    if [ "${CI:-}" = true ] && [ -z "${NV_REQUIRE_PG:-}" ]; then
        export NV_REQUIRE_PG=1
    fi
    if [ "${NV_PG_AVAILABLE:-}" = 1 ] && [ -n "${_NV_PG_DIR:-}" ] &&
        "${_NV_PG_BIN:-/nonexistent}/pg_isready" -q -h "$_NV_PG_DIR" -p "${PGPORT:-0}" 2>/dev/null; then
        return 0
    fi

    local bin dir port
    if ! bin=$(_nv_pg_bin); then
        _nv_pg_unavailable "no PostgreSQL server under /usr/lib/postgresql/*/bin"
        return $?
    fi
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
        _nv_pg_unavailable "running as root but there is no 'postgres' user to run the server"
        return $?
    fi
    if ! dir=$(_nv_pg_dir); then
        _nv_pg_unavailable "no folder for the cluster (tried under the checkout and in /tmp)"
        return $?
    fi

    # One shell at a time creates or starts the cluster; the lock is released when the
    # subshell ends.
    local lock=$dir.lock answer started
    if ! answer=$(
        exec 9>>"$lock"
        if command -v flock >/dev/null; then flock -w 120 9 || exit 1; fi
        _nv_pg_up "$bin" "$dir" "${NV_PG_PORT:-55432}"
    ); then
        _nv_pg_unavailable "PostgreSQL could not be started"
        return $?
    fi
    port=${answer% *}
    started=${answer#* }
    if [ "$started" = 1 ]; then
        _NV_PG_STARTED_HERE=1
    fi
    _NV_PG_BIN=$bin
    _NV_PG_DIR=$dir
    export PGHOST=$dir PGPORT=$port PGUSER=postgres NV_PG_AVAILABLE=1
    _nv_log "PostgreSQL $(basename "$(dirname "$bin")") on $dir (port $port)"
    nv_odbc_sources
}

# The shared object of an ODBC driver installed by a Debian package; empty when absent.
_nv_odbc_driver() {
    local lib
    lib=$(dpkg -L "$1" 2>/dev/null | grep -E "/$2\$" | head -n1) || true
    [ -n "$lib" ] && [ -f "$lib" ] && echo "$lib"
}

nv_odbc_sources() {
    local dir=${NV_SERVICES_DIR:-$NV_SERVICES_ROOT/build-services}/odbc
    local pg sqlite
    pg=$(_nv_odbc_driver odbc-postgresql psqlodbcw.so) || true
    sqlite=$(_nv_odbc_driver libsqliteodbc libsqlite3odbc.so) || true
    mkdir -p "$dir"
    {
        echo "# Written by tools/services.sh: ODBC drivers of this checkout's tests."
        [ -z "$pg" ] || printf '[NV PostgreSQL Unicode]\nDriver=%s\n\n' "$pg"
        [ -z "$sqlite" ] || printf '[NV SQLite3]\nDriver=%s\n\n' "$sqlite"
    } >"$dir/odbcinst.ini"
    {
        echo "# Written by tools/services.sh: ODBC data sources of this checkout's tests."
        if [ -n "$pg" ] && [ "${NV_PG_AVAILABLE:-}" = 1 ]; then
            printf '[nv-reinf-pg]\nDriver=NV PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=postgres\nUsername=%s\n\n' \
                "$PGHOST" "$PGPORT" "$PGUSER"
        fi
        [ -z "$sqlite" ] || printf '[nv-reinf-sqlite]\nDriver=NV SQLite3\nTimeout=3000\n\n'
    } >"$dir/odbc.ini"
    export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini
    unset NV_ODBC_DSN_PG NV_ODBC_DSN_SQLITE
    if [ -n "$pg" ] && [ "${NV_PG_AVAILABLE:-}" = 1 ]; then
        export NV_ODBC_DSN_PG=nv-reinf-pg
    else
        _nv_log "warning: no PostgreSQL ODBC driver (odbc-postgresql) or server; the ODBC tests on PostgreSQL will be skipped"
    fi
    if [ -n "$sqlite" ]; then
        export NV_ODBC_DSN_SQLITE=nv-reinf-sqlite
    else
        _nv_log "warning: no SQLite ODBC driver (libsqliteodbc); the ODBC tests on SQLite will be skipped"
    fi
}

_nv_pg_unavailable() {
    if [ "${NV_REQUIRE_PG:-}" = 1 ]; then
        _nv_log "error: $1"
        return 1
    fi
    _nv_log "warning: $1; the PostgreSQL tests will be skipped"
    return 0
}

nv_stop_services() {
    local dir=${_NV_PG_DIR:-}
    if [ -z "$dir" ] && [ "${1:-}" = --forcar ]; then
        dir=$(_nv_pg_dir) || return 0
    fi
    [ -n "$dir" ] || return 0
    if [ "${_NV_PG_STARTED_HERE:-}" != 1 ] && [ "${1:-}" != --forcar ]; then
        return 0
    fi
    local bin=${_NV_PG_BIN:-}
    if [ -z "$bin" ]; then
        bin=$(_nv_pg_bin) || return 0
    fi
    if [ -f "$dir/data/postmaster.pid" ]; then
        _nv_as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
            _nv_log "warning: the server of $dir/data did not stop"
    fi
    unset NV_PG_AVAILABLE PGHOST PGPORT PGUSER _NV_PG_STARTED_HERE _NV_PG_DIR _NV_PG_BIN
    return 0
}
