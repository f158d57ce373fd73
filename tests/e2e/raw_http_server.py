#!/usr/bin/env python3
"""An HTTP server on raw sockets for the end-to-end tests, for answers nginx does not give: a
link that answers late or without a Location, and a download that breaks off or stalls midway.

Listens on 127.0.0.1 at a free port, prints "port=N" and answers:

  /link, after --delay S seconds: status --status N (302), with the Location --location URL
  when given ("{PORT}" in it stands for this server's port) and no body;
  any other path: the bytes of --file PATH, 200, or 206 for a "Range: bytes=N-" request
  (404 without --file):
  --break-at N       while the file --until names does not exist, send the body only up to
                     byte N of the file and close the connection there the first time, and
                     answer 503 to every later request for it (a download engine retries a
                     dropped connection by itself, but not an error answer)
  --stall-at N       send the body up to byte N of the file and wait there until the file
                     --until names exists, then send the rest (a download caught midway)
  --until PATH       see --break-at and --stall-at
  The file is served with a fixed Last-Modified and honours If-Range, so a download can
  resume.
  --log PATH         append one line per request: the request line and its Range header
  --tls CERT KEY     speak HTTPS with this certificate
"""
import argparse
import os
import re
import socket
import ssl
import sys
import threading
import time


LAST_MODIFIED = "Tue, 01 Dec 2026 08:00:00 GMT"


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def answer(conn, args):
    head = read_head(conn)
    if head is None:
        return
    lines = head.split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    rng = headers.get("range", "")
    if args.log:
        with open(args.log, "a") as log:
            log.write(f"{lines[0]} range={rng}\n")
    path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
    if path == "/link":
        if args.delay:
            time.sleep(args.delay)
        out = f"HTTP/1.1 {args.status} Found\r\n"
        if args.location:
            out += f"Location: {args.location.replace('{PORT}', str(args.port))}\r\n"
        out += "Content-Length: 0\r\nConnection: close\r\n\r\n"
        conn.sendall(out.encode("latin-1"))
        return
    if not args.file:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        return
    with open(args.file, "rb") as f:
        body = f.read()
    breaking = args.break_at is not None and not os.path.exists(args.until)
    if breaking and args.broken:
        conn.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                     b"Connection: close\r\n\r\n")
        return
    start = 0
    m = re.fullmatch(r"bytes=(\d+)-", rng)
    if_range = headers.get("if-range")
    if m and int(m.group(1)) < len(body) and if_range in (None, LAST_MODIFIED):
        start = int(m.group(1))
        out = (f"HTTP/1.1 206 Partial Content\r\n"
               f"Content-Range: bytes {start}-{len(body) - 1}/{len(body)}\r\n")
    else:
        out = "HTTP/1.1 200 OK\r\n"
    out += (f"Content-Type: application/zip\r\nContent-Length: {len(body) - start}\r\n"
            f"Last-Modified: {LAST_MODIFIED}\r\nConnection: close\r\n\r\n")
    conn.sendall(out.encode("latin-1"))
    end = len(body)
    if breaking:
        args.broken = True
        end = max(start, min(end, args.break_at))
    if args.stall_at is not None and start < args.stall_at:
        conn.sendall(body[start:args.stall_at])
        while not os.path.exists(args.until):
            time.sleep(0.05)
        start = args.stall_at
    conn.sendall(body[start:end])


def serve(conn, args, context):
    try:
        if context is not None:
            conn = context.wrap_socket(conn, server_side=True)
        answer(conn, args)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--delay", type=float, default=0)
    ap.add_argument("--status", type=int, default=302)
    ap.add_argument("--location")
    ap.add_argument("--file")
    ap.add_argument("--break-at", type=int)
    ap.add_argument("--stall-at", type=int)
    ap.add_argument("--until", default="")
    ap.add_argument("--log")
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = ap.parse_args()
    args.broken = False
    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    args.port = listener.getsockname()[1]
    print(f"port={args.port}", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args, context), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
