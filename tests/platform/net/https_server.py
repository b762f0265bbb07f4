#!/usr/bin/env python3
"""Loopback HTTPS server for the download tests.

Usage: https_server.py CERT KEY [--http]
Prints the port on the first line of stdout, then serves until stdin closes.

Paths:
  /files/<name>?size=N   200 with Content-Length and N bytes of Body(N)
  /nolength/<name>       200 without Content-Length (connection closes)
  /truncated/<name>      Content-Length 1000, then 500 bytes and close
  /slow/<name>           Content-Length 200000, 1000 bytes every 20 ms
  /redirect-https/<name> 302 to https://127.0.0.1:<port>/files/<name>
  /redirect-http/<name>  302 to http://127.0.0.1:<port>/files/<name>
  /feed.xml              an RSS feed offering /files/setup-5.1.run (with its
                         SHA-256 for size 300000) as build 1300
  /missing               404
Body(N) is bytes (i * 7 + 3) % 251 for i in 0..N-1.
"""
import hashlib
import http.server
import ssl
import sys
import threading
import time
import urllib.parse


def body(n):
    pattern = bytes((i * 7 + 3) % 251 for i in range(251 * 7))
    out = (pattern * (n // len(pattern) + 1))[:n]
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        name = parts[2] if len(parts) > 2 else ""
        size = int(query.get("size", ["300000"])[0])
        port = self.server.server_address[1]
        if kind == "files":
            data = body(size)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        elif kind == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body(size))
            self.close_connection = True
        elif kind == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(body(500))
            self.wfile.flush()
            self.close_connection = True
        elif kind == "slow":
            data = body(200000)
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 1000):
                try:
                    self.wfile.write(data[i:i + 1000])
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.02)
        elif kind in ("redirect-https", "redirect-http"):
            scheme = "https" if kind == "redirect-https" else "http"
            self.send_response(302)
            self.send_header("Location", "%s://127.0.0.1:%d/files/%s" % (scheme, port, name))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "feed.xml":
            scheme = "https" if isinstance(self.server.socket, ssl.SSLSocket) else "http"
            offer = "https://127.0.0.1:%d/files/setup-5.1.run?size=300000" % port
            if "offer" in query:
                offer = query["offer"][0]
            feed = ("<?xml version='1.0' encoding='UTF-8'?><rss version='2.0'><channel><title>News</title>"
                    "<item><title>Version 5.1 is out</title><link>%s</link><category>Update</category>"
                    "<build>1300</build><sha256>%s</sha256></item>"
                    "<item><title>Tips and tricks</title><link>%s://127.0.0.1:%d/tips</link>"
                    "<description>Read more</description></item>"
                    "</channel><channel><title>Offers</title><item><title>Bundle</title>"
                    "<link>https://127.0.0.1:%d/bundle</link><category>Offer</category></item></channel></rss>"
                    % (offer.replace("&", "&amp;"), hashlib.sha256(body(300000)).hexdigest(), scheme, port, port))
            data = feed.encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if "--http" not in sys.argv:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # until the test closes it
    server.shutdown()


if __name__ == "__main__":
    main()
