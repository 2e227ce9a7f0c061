#!/usr/bin/env python3
"""An HTTPS update server for the tests: serves a folder laid out by host name and path.

A request for https://<host>/<path> gets the file <root>/<host>/<path>. A faults file (JSON,
read on every request, so a test may change it while the server runs) maps a URL path to a
failure to answer with instead:

    {"status": 503}                   that status with a short body
    {"body": "text"}                  200 with this body instead of the file
    {"truncate": 1000}                the full Content-Length, then only so many bytes
    {"corrupt": 1000}                 the full length, bytes from this offset on inverted
    {"stall": 0}                      the headers and so many bytes, then nothing more
    {"close": true}                   the connection closed without an answer
    {"hold": true}                    no answer while this fault stays, then the answer
                                      as without it (a document that comes late)
    {"compress": true}                as a server that compresses what it sends (nginx
                                      with gzip_types covering the file): to a request
                                      that accepts gzip, the file's gzip form in chunks,
                                      without a length; to others the file as it is
    {"compress": true, "always": true}
                                      the gzip form in chunks whatever the request
                                      accepts, as a server or mirror that compresses
                                      every answer
    {"compress": true, "always": true, "length": true}
                                      the gzip form with its length whatever the request
                                      accepts, as nginx with "gzip_static always" and a
                                      ".gz" beside the file
    {"redirect": "URL"}               302 with "Location: URL" (absolute or relative)
    {"label": "binary", "form": "plain", "framing": "length"}
                                      the file labelled "Content-Encoding: <label>"
                                      whatever the request accepts; form: "plain" (the
                                      file as it is), "whole" (its gzip form), "cut" (the
                                      first half of that) or "stray" (that followed by 7
                                      stray bytes); framing: "length" (a Content-Length of
                                      the bytes sent), "chunked" (chunks, ended cleanly)
                                      or "close" (neither: the connection closes after
                                      the last byte)

Every request is appended to the requests file as one JSON line (host, path, headers).
The server prints "READY <port>" once it listens.

Usage: update_server.py --root R --cert C --key K --faults F --requests Q [--port 443]
"""
import argparse
import gzip
import json
import os
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class UpdateServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, root, faults, requests, tls):
        super().__init__(address, Handler)
        self.tls = tls
        self.root = os.path.realpath(root)
        self.faults_path = faults
        self.requests_path = requests
        self.requests_lock = threading.Lock()
        # Stalled answers wait on this until the server ends.
        self.stopping = threading.Event()

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that stalls in it
        # holds up no other connection.
        try:
            secured = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(secured, client_address)
        finally:
            secured.close()

    def fault_for(self, path):
        try:
            with open(self.faults_path, encoding="utf-8") as f:
                return json.load(f).get(path)
        except FileNotFoundError:
            return None

    def held(self, path, fault):
        """Waits while `path` keeps `fault`; then the fault that replaced it ({} for none),
        or None when the server ends first."""
        # The faults file is the test's only word: there is nothing to wait on but the next
        # look.
        while not self.stopping.wait(0.05):
            now = self.fault_for(path)
            if now != fault:
                return now or {}
        return None

    def record(self, entry):
        with self.requests_lock, open(self.requests_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def file_for(self, host, path):
        """The file serving `path` on `host`, or None when there is none or the path would
        leave the root."""
        candidate = os.path.realpath(os.path.join(self.root, host, path.lstrip("/")))
        if not candidate.startswith(self.root + os.sep) or not os.path.isfile(candidate):
            return None
        return candidate


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass  # the requests file keeps what the tests need

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        self.server.record({"host": host, "path": path, "headers": dict(self.headers.items())})
        fault = self.server.fault_for(path) or {}
        if fault.get("hold"):
            fault = self.server.held(path, fault)
            if fault is None:
                self.close_connection = True
                return

        if fault.get("close"):
            self.close_connection = True
            return
        if "status" in fault:
            self.answer(int(fault["status"]), b"injected failure\n")
            return
        if "redirect" in fault:
            self.send_response(302)
            self.send_header("Location", fault["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "body" in fault:
            body = fault["body"].encode("utf-8")
        else:
            file = self.server.file_for(host, path)
            if file is None:
                self.answer(404, b"not found\n")
                return
            with open(file, "rb") as f:
                body = f.read()

        if "corrupt" in fault:
            at = min(int(fault["corrupt"]), len(body))
            body = body[:at] + bytes(b ^ 0xFF for b in body[at:])
        if "truncate" in fault:
            self.answer(200, body, send=int(fault["truncate"]))
            self.close_connection = True
        elif "stall" in fault:
            self.answer(200, body, send=int(fault["stall"]))
            self.server.stopping.wait()
            self.close_connection = True
        elif fault.get("compress") and (fault.get("always")
                                        or "gzip" in self.headers.get("Accept-Encoding", "")):
            self.answer_labelled(body, "gzip", "whole",
                                 "length" if fault.get("length") else "chunked")
        elif "label" in fault:
            self.answer_labelled(body, fault["label"], fault.get("form", "plain"),
                                 fault.get("framing", "length"))
        else:
            self.answer(200, body)

    def answer(self, status, body, send=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body if send is None else body[:send])
        self.wfile.flush()

    def answer_labelled(self, body, label, form, framing):
        data = body if form == "plain" else gzip.compress(body)
        if form == "cut":
            data = data[:len(data) // 2]
        elif form == "stray":
            data += b"stray!\n"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Encoding", label)
        if framing == "length":
            self.send_header("Content-Length", str(len(data)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if framing == "chunked":
            for at in range(0, len(data), 16384):
                part = data[at:at + 16384]
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(data)
        self.wfile.flush()
        if framing == "close":
            self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    for name in ("root", "cert", "key", "faults", "requests"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--port", type=int, default=443)
    args = parser.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    server = UpdateServer(("127.0.0.1", args.port), args.root, args.faults, args.requests, tls)
    print("READY", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.stopping.set()


if __name__ == "__main__":
    main()
