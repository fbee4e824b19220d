#!/usr/bin/python3
"""Loopback model server for the tests (python3 standard library only).

Binds 127.0.0.1 on port 0, prints the port on the first line of standard output and stops by
itself after --lifetime seconds, or as soon as the process that started it has ended.

The base address http://127.0.0.1:PORT/<list-mode> selects how the model list is answered when
the plug-in POSTs to <base>/algorithms/models:
    ok          the models of --list (a JSON file of [name, file-path] pairs or [name, address]
                pairs), each served from /files/len/<name>?size=...
    big         a valid answer of more than 32,767 bytes, without a length
    biglen      the same with its length announced
    exact       an answer of exactly 32,767 bytes with its length
    doctype     an answer with a document type declaring nested entities
    status404   a valid answer with the status 404
    zero        announced length 0, then a valid body
    short       announced length larger than the body sent
    stall       headers, then nothing until the client gives up
    raw         the body of --raw-answer as it stands
    echo        one model named "<product>_<length of mach>_<hex|other>" from the form received
Model files: GET /files/<mode>/<name>?size=N&pause=MS sends N deterministic bytes, where mode is
    len     with Content-Length
    nolen   without Content-Length (the end of the stream ends the body)
    short   announces N, sends half, closes
    long    announces half of N, sends N
    zero    announces 0, then sends N bytes anyway
    notfound 404 with an error page of N bytes and its length
    stall   announces N, sends 8 bytes, then stalls
    huge    announces N, sends one chunk, closes (for lengths above the size cap)
    paced   announces N, sends 32,768 bytes every pause milliseconds (default 150)
    held    announces N, sends the first 32,768 bytes, then stalls
    trickle announces N, sends rate bytes a second (default 128) in 16-byte pieces
    redirect  302 to the address in the query's "to"
    file    the bytes of the file that --list gives for the name
    With source=NAME in the query, the other modes send the bytes of the file that --list gives
    for NAME instead of N deterministic bytes (N is then the file's length).
"""
import argparse
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

CHUNK = 32768


def body_bytes(size):
    pattern = bytes(range(256))
    return (pattern * (size // 256 + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "QueloraTestServer/1"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write(fmt % args + "\n")

    def send_body(self, status, body, length=None, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def stall(self):
        # Hold the connection open without sending, until the client goes away or we stop.
        deadline = time.time() + self.server.lifetime
        while time.time() < deadline and not self.server.stopping.is_set():
            time.sleep(0.1)

    # Model list -----------------------------------------------------------------------------
    def answer(self, mode):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        entries = []
        for name, target in self.server.models:
            if "://" in target:
                address = target
            else:
                address = "%s/files/file/%s" % (base, urllib.parse.quote(name, safe=""))
            entries.append('<url name="%s">%s</url>' % (xml_escape(name), xml_escape(address)))
        return "<Response>%s</Response>" % "".join(entries)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8"), keep_blank_values=True)
        self.server.last_form = form
        path = urllib.parse.urlparse(self.path).path
        if not path.endswith("/algorithms/models"):
            self.send_body(404, b"no such list", 12, "text/plain")
            return
        prefix = path[: -len("/algorithms/models")].strip("/")
        mode = prefix or "ok"
        xml = self.answer(mode).encode("utf-8")
        if mode == "ok":
            self.send_body(200, xml, len(xml), "text/xml")
        elif mode in ("big", "biglen"):
            padding = "<!-- %s -->" % ("x" * 40000)
            text = xml.replace(b"<Response>", ("<Response>" + padding).encode())
            self.send_body(200, text, len(text) if mode == "biglen" else None, "text/xml")
        elif mode == "exact":
            filler = 32767 - len(xml) - len("<!--  -->")
            text = xml.replace(b"<Response>", ("<Response><!-- %s -->" % ("y" * filler)).encode())
            assert len(text) == 32767
            self.send_body(200, text, len(text), "text/xml")
        elif mode == "doctype":
            text = ('<?xml version="1.0"?><!DOCTYPE Response [<!ENTITY a "aaaaaaaaaa">'
                    '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>'
                    '<Response><url name="bomb">&c;</url></Response>').encode()
            self.send_body(200, text, len(text), "text/xml")
        elif mode == "status404":
            self.send_body(404, xml, len(xml), "text/xml")
        elif mode == "zero":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.wfile.write(xml)
        elif mode == "short":
            self.send_response(200)
            self.send_header("Content-Length", str(len(xml) + 100))
            self.end_headers()
            self.wfile.write(xml)
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(len(xml)))
            self.end_headers()
            self.wfile.flush()
            self.stall()
        elif mode == "echo":
            # Names the model after the form the plug-in sent, so tests can check it.
            product = form.get("product", [""])[0]
            mach = form.get("mach", [""])[0]
            name = "%s_%d_%s" % (product, len(mach), "hex" if all(c in "0123456789abcdef" for c in mach) else "other")
            text = ('<Response><url name="%s">https://127.0.0.1/x</url></Response>' % xml_escape(name)).encode()
            self.send_body(200, text, len(text), "text/xml")
        elif mode == "raw":
            text = self.server.raw_answer
            self.send_body(200, text, len(text), "text/xml")
        else:
            self.send_body(404, b"unknown mode", 12, "text/plain")

    # Model files ------------------------------------------------------------------------------
    def do_GET(self):
        parsed = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(parsed.query)
        parts = parsed.path.strip("/").split("/")
        if len(parts) < 3 or parts[0] != "files":
            self.send_body(404, b"not found", 9, "text/plain")
            return
        mode = parts[1]
        size = int(query.get("size", ["100000"])[0])
        body = body_bytes(min(size, 4 * CHUNK) if mode == "huge" else size)
        source = query.get("source", [None])[0]
        if source is not None:
            files = {name: target for name, target in self.server.models if "://" not in target}
            if source not in files:
                self.send_body(404, b"not found", 9, "text/plain")
                return
            with open(files[source], "rb") as f:
                body = f.read()
            size = len(body)
        try:
            if mode == "len":
                self.send_body(200, body, size)
            elif mode == "nolen":
                self.send_body(200, body, None)
            elif mode == "short":
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.write(body[: size // 2])
            elif mode == "zero":
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()
                self.wfile.write(body)
            elif mode == "long":
                self.send_response(200)
                self.send_header("Content-Length", str(size // 2))
                self.end_headers()
                self.wfile.write(body)
            elif mode == "notfound":
                page = (b"<html>not found</html>" * (size // 22 + 1))[:size]
                self.send_body(404, page, size, "text/html")
            elif mode == "stall":
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.write(body[:8])
                self.wfile.flush()
                self.stall()
            elif mode in ("paced", "held"):
                pause = int(query.get("pause", ["150"])[0]) / 1000.0
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                for start in range(0, size, CHUNK):
                    self.wfile.write(body[start:start + CHUNK])
                    self.wfile.flush()
                    if mode == "held":
                        self.stall()
                        return
                    time.sleep(pause)
            elif mode == "trickle":
                rate = max(1, int(query.get("rate", ["128"])[0]))
                piece = 16
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                for start in range(0, size, piece):
                    if self.server.stopping.is_set():
                        return
                    self.wfile.write(body[start:start + piece])
                    self.wfile.flush()
                    time.sleep(piece / rate)
            elif mode == "huge":
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.write(body[:CHUNK])
            elif mode == "redirect":
                self.send_response(302)
                self.send_header("Location", query.get("to", [""])[0])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif mode == "file":
                # Only the files the list names are served.
                files = {name: target for name, target in self.server.models if "://" not in target}
                name = urllib.parse.unquote(parts[2])
                if name not in files:
                    self.send_body(404, b"not found", 9, "text/plain")
                    return
                with open(files[name], "rb") as f:
                    data = f.read()
                self.send_body(200, data, len(data))
            else:
                self.send_body(404, b"unknown mode", 12, "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", help="JSON file of [name, file path or address] pairs")
    parser.add_argument("--raw-answer", help="file whose bytes the 'raw' list mode answers with")
    parser.add_argument("--lifetime", type=float, default=120.0, help="seconds before the server stops by itself")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.models = []
    if args.list:
        with open(args.list, "r", encoding="utf-8") as f:
            server.models = [tuple(pair) for pair in json.load(f)]
    server.raw_answer = b""
    if args.raw_answer:
        with open(args.raw_answer, "rb") as f:
            server.raw_answer = f.read()
    server.lifetime = args.lifetime
    server.verbose = args.verbose
    server.stopping = threading.Event()
    server.last_form = None

    def stop():
        server.stopping.set()
        server.shutdown()

    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()

    parent = os.getppid()

    def watch_parent():
        # When the test process ends we are handed to another parent: stop with it.
        while not server.stopping.is_set():
            if os.getppid() != parent:
                stop()
                return
            time.sleep(0.2)

    threading.Thread(target=watch_parent, daemon=True).start()

    print(server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()


if __name__ == "__main__":
    main()
