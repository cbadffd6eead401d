#!/usr/bin/env bash
# Runs Debian's icecast2 for the radio tests, bound to 127.0.0.1 on a free port, with its config,
# log and pid in a temporary folder of its own that is removed when the server stops.
# Usage: icecast_server.sh PASSWORD   (the source and admin password; the admin user is "admin")
# Prints "icecast on 127.0.0.1 port N" once the server answers. Run as root, icecast2 changes to
# its own user, as it refuses to run as root.
set -euo pipefail
password="$1"
work=$(mktemp -d)
chmod 755 "$work"
mkdir "$work/log"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

security=""
if [ "$(id -u)" = 0 ]; then
    security="<security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>"
fi
cat > "$work/icecast.xml" <<EOF
<icecast>
    <location>localhost</location>
    <admin>nobody@localhost</admin>
    <limits>
        <clients>20</clients>
        <sources>4</sources>
        <queue-size>524288</queue-size>
        <client-timeout>30</client-timeout>
        <header-timeout>15</header-timeout>
        <source-timeout>10</source-timeout>
        <burst-on-connect>1</burst-on-connect>
        <burst-size>65535</burst-size>
    </limits>
    <authentication>
        <source-password>$password</source-password>
        <relay-password>$password</relay-password>
        <admin-user>admin</admin-user>
        <admin-password>$password</admin-password>
    </authentication>
    <hostname>127.0.0.1</hostname>
    <listen-socket>
        <port>$port</port>
        <bind-address>127.0.0.1</bind-address>
    </listen-socket>
    <fileserve>1</fileserve>
    <paths>
        <basedir>/usr/share/icecast2</basedir>
        <logdir>$work/log</logdir>
        <webroot>/usr/share/icecast2/web</webroot>
        <adminroot>/usr/share/icecast2/admin</adminroot>
        <pidfile>$work/icecast.pid</pidfile>
    </paths>
    <logging>
        <accesslog>access.log</accesslog>
        <errorlog>error.log</errorlog>
        <loglevel>2</loglevel>
    </logging>
    $security
</icecast>
EOF
if [ "$(id -u)" = 0 ]; then
    chown -R icecast2:icecast "$work"
fi

pid=""
stop() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap 'stop; exit 0' TERM INT HUP
trap stop EXIT

# icecast2 now and then dies while starting (seen as a segmentation fault when several start at
# once): such a start is tried again, a few times.
for attempt in 1 2 3 4 5; do
    /usr/bin/icecast2 -c "$work/icecast.xml" &
    pid=$!
    for _ in $(seq 200); do
        if curl -s -o /dev/null "http://127.0.0.1:$port/status-json.xsl"; then
            echo "icecast on 127.0.0.1 port $port"
            wait "$pid"
            exit 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        break # running but not answering: give up below
    fi
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "icecast2 ended while starting (attempt $attempt)" >&2
    sleep 0.3
done
cat "$work/log/error.log" >&2 || true
exit 1
