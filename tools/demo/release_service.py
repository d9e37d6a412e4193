#!/usr/bin/env python3
"""A small release service on loopback for the demo and the end-to-end tests.

It packages a game program into a ZIP release, writes the release manifest for it and serves both
over HTTP the way the launcher's release service does: GET <base>/manifest.json and GET of the
package URL the manifest names. Every request is written to standard output as one line
"GET <path> <status>", so that a caller can see what the launcher asked for.

    release_service.py --game PATH [--port N] [--version V] [--drip-ms MS] [--manifest-delay-ms MS]
                       [--bad-manifest] [--package-size BYTES] [--hold-at-half FILE]

The port 0 picks a free one; the line "serving <base>" on standard output tells which. A port in
use ends the service with status 3 and a line on standard error saying so.
"""

import argparse
import errno
import hashlib
import http.server
import io
import json
import os
import socketserver
import sys
import threading
import time
import zipfile

TARGET = "x86_64-pc-windows-msvc"
BASE_PATH = "/native-releases"
CHUNK = 16 * 1024
# The exit status when the port asked for is in use, so that a caller can say so in its own words.
EXIT_PORT_TAKEN = 3


def executable_path(game_path):
    # A Windows program keeps its extension, which is how Windows knows it as one.
    return "bin/korvane-world.exe" if game_path.lower().endswith(".exe") else "bin/korvane-world"


PADDING_NAME = "padding.bin"


def build_package(game_path, version, padding=None):
    with open(game_path, "rb") as f:
        game = f.read()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        entry = zipfile.ZipInfo(executable_path(game_path), date_time=(2024, 1, 1, 0, 0, 0))
        entry.create_system = 3  # Unix, so that the mode below is read
        entry.external_attr = (0o100755 << 16)
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, game)
        readme = zipfile.ZipInfo("README.txt", date_time=(2024, 1, 1, 0, 0, 0))
        readme.create_system = 3
        readme.external_attr = (0o100644 << 16)
        archive.writestr(readme, "Korvane World demo release %s\n" % version)
        if padding is not None:
            filler = zipfile.ZipInfo(PADDING_NAME, date_time=(2024, 1, 1, 0, 0, 0))
            filler.create_system = 3
            filler.external_attr = (0o100644 << 16)
            filler.compress_type = zipfile.ZIP_STORED
            archive.writestr(filler, bytes(padding))
    package = buffer.getvalue()
    return package, hashlib.sha256(game).hexdigest()


def build_package_of_size(game_path, version, size):
    # A stored entry of zeros fills the package to the size asked for, so that what the launcher
    # shows of the download does not depend on the size of the game program.
    package, _ = build_package(game_path, version, padding=0)
    padding = size - len(package)
    if padding < 0:
        sys.exit("release_service: the package is %d bytes, more than --package-size" % len(package))
    package, executable_sha256 = build_package(game_path, version, padding=padding)
    if len(package) != size:
        sys.exit("release_service: could not make a package of exactly %d bytes" % size)
    return package, executable_sha256


def build_manifest(version, package, executable, executable_sha256, bad):
    package_url = "packages/%s/korvane-world.zip" % version
    if bad:
        # A manifest the launcher must refuse: the schema it does not know.
        return json.dumps({"schema_version": 2, "version": version, "artifacts": {}}).encode(), package_url
    manifest = {
        "schema_version": 1,
        "version": version,
        "artifacts": {
            TARGET: {
                "url": package_url,
                "archive_sha256": hashlib.sha256(package).hexdigest(),
                "executable": executable,
                "executable_sha256": executable_sha256,
                "size": len(package),
            }
        },
    }
    return json.dumps(manifest, indent=2).encode(), package_url


def send_holding_at_half(wfile, body, resume_file):
    # The last block before the half comes after a pause, so that the launcher, which reports its
    # progress at most every 80 ms, reports that block; the rest follows once resume_file exists.
    half = len(body) // 2
    last = max(0, half - CHUNK)
    for start in range(0, last, CHUNK):
        wfile.write(body[start:min(start + CHUNK, last)])
    wfile.flush()
    time.sleep(0.3)
    wfile.write(body[last:half])
    wfile.flush()
    print("holding at %d of %d" % (half, len(body)), flush=True)
    until = time.monotonic() + 120
    while not os.path.exists(resume_file) and time.monotonic() < until:
        time.sleep(0.05)
    for start in range(half, len(body), CHUNK):
        wfile.write(body[start:start + CHUNK])
    wfile.flush()


def make_handler(routes, drip_seconds, manifest_delay_seconds, hold_file):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            body = routes.get(self.path)
            status = 200 if body is not None else 404
            if body is None:
                body = b"not found\n"
            print("GET %s %d" % (self.path, status), flush=True)
            if manifest_delay_seconds and self.path.endswith("/manifest.json"):
                time.sleep(manifest_delay_seconds)
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                if hold_file and status == 200 and self.path.endswith(".zip"):
                    send_holding_at_half(self.wfile, body, hold_file)
                    return
                for start in range(0, len(body), CHUNK):
                    self.wfile.write(body[start:start + CHUNK])
                    self.wfile.flush()
                    if drip_seconds and status == 200 and self.path.endswith(".zip"):
                        time.sleep(drip_seconds)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, format, *args):
            pass

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def stop_when_orphaned(server):
    # A caller that dies without stopping the service (a crashed test) must not leave it serving.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True, help="the game program to package")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--version", default="1.0.0")
    parser.add_argument("--drip-ms", type=int, default=0,
                        help="pause after every 16 KiB of the package, so the download can be watched")
    parser.add_argument("--manifest-delay-ms", type=int, default=0,
                        help="pause before answering for the manifest, so that the check can be watched")
    parser.add_argument("--bad-manifest", action="store_true", help="serve a manifest the launcher refuses")
    parser.add_argument("--package-size", type=int, default=0,
                        help="pad the package to exactly this many bytes")
    parser.add_argument("--hold-at-half", metavar="FILE",
                        help="send half of the package, say so, and the rest once FILE exists")
    args = parser.parse_args()

    if args.package_size:
        package, executable_sha256 = build_package_of_size(args.game, args.version, args.package_size)
    else:
        package, executable_sha256 = build_package(args.game, args.version)
    manifest, package_url = build_manifest(args.version, package, executable_path(args.game), executable_sha256,
                                             args.bad_manifest)
    routes = {
        BASE_PATH + "/manifest.json": manifest,
        BASE_PATH + "/" + package_url: package,
    }
    handler = make_handler(routes, args.drip_ms / 1000.0, args.manifest_delay_ms / 1000.0, args.hold_at_half)
    try:
        server = Server(("127.0.0.1", args.port), handler)
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            raise
        print("release_service: port %d on 127.0.0.1 is taken" % args.port, file=sys.stderr)
        sys.exit(EXIT_PORT_TAKEN)
    print("serving http://127.0.0.1:%d%s" % (server.server_address[1], BASE_PATH), flush=True)
    threading.Thread(target=stop_when_orphaned, args=(server,), daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
