// A local HTTP or HTTPS server for the transfer tests: Python's http.server on 127.0.0.1, on a
// port the system chose, started by the constructor and stopped by the destructor. HTTPS
// uses a self-signed certificate for "localhost" and 127.0.0.1 made by `openssl req` in a
// temporary folder.
//
// Paths (every method; HEAD gets the headers alone):
// - "/stall": headers and the first 1000 of 100000 bytes, then nothing; "/silent": no answer;
// - "/bytes?n=N[&chunked=1]": N bytes made on the fly, byte k being (k % 65536) % 251
//   (PatternByte); "/slow?n=N[&chunked=1][&pause=MS]": the same in 4096-byte pieces 10 ms
//   apart, after a pause of MS milliseconds before the answer;
// - "/onthefly?n=N[&always=1]": as "/bytes?n=N" unless the request accepts gzip (or
//   always=1, whatever it accepts); then, as a server that compresses as it sends, the gzip
//   form of those bytes in chunks, with "Content-Encoding: gzip" and without a length;
// - "/encoded?n=N&label=L[&form=whole|cut|stray|plain|empty|first|members|damaged]
//   [&framing=length|chunked|close][&code=C]": the gzip form of "/bytes?n=N" labelled
//   "Content-Encoding: L", whatever the request accepts, with status C (200): whole, its first
//   half only, followed by 7 stray bytes, the bytes unencoded (plain), none of it (empty),
//   its first byte only, as two gzip members one after the other (the first and the second
//   half of the bytes), or its gzip header followed by bytes that are no deflate data
//   (damaged); with a length, in chunks ended cleanly, or without either, the connection
//   closed after the last byte. A 204 or 304 gets the headers alone;
// - "/file?name=NAME[&label=L][&framing=length|chunked|close]": the bytes of the file NAME in
//   the server's folder (Folder()), labelled "Content-Encoding: L" when asked, framed as
//   "/encoded" frames its body;
// - "/transfercoded?n=N&te=T[&ce=gzip][&form=cut][&code=C]": "/bytes?n=N" sent with
//   "Transfer-Encoding: T" (gzip, deflate, a name no one knows, "chunked" last or not at
//   all, the connection then closed after the last byte), over the content coding gzip when
//   asked, with status C (200); with form=cut the transfer-coded stream stops halfway;
// - "/digest?n=N[&denied=gzip|plain][&final=plain|gzip]": a request without Digest
//   credentials gets a 401 with a challenge, a cookie "challenge=issued" and a page gzip-coded
//   (or plain); one with them gets "/bytes?n=N", plain or gzip-coded;
// - "/interim?n=N": a 103 answer with a "Link" and a "Content-Encoding: gzip" header, then
//   "/bytes?n=N" with a length;
// - "/short?n=N": Content-Length N, then N/2 bytes and the connection closes; "/drop?n=N":
//   a chunked body cut after N/2 bytes by the connection closing;
// - "/status?code=C": status C with the body "status C";
// - "/text?body=TEXT[&code=C][&range=CONTENTRANGE]": status C (200) with TEXT (URL-decoded)
//   as the body, and a "Content-Range" when asked;
// - "/redirect?to=URL[&code=C][&cookie=SETCOOKIE]": status C (302) with Location URL (none
//   without `to`), a "Set-Cookie" when asked, and the body "redirect body";
// - "/chain/N": 302 to "/chain/N-1", and "/chain/0" answers 200 "end of chain"; "/loop":
//   302 to itself;
// - "/echo": "METHOD <method>", "LENGTH <request body bytes>", the request's headers one
//   "Name: value" line each, an empty line, then the request body;
// - "/doc?key=K&n=N[&drops=D&cut=C][&range=honour|ignore|wrong][&change=1[&shrink=S]]
//   [&fail=I,J[&page=P]][&gzip=1][&pace=MS]": a document of N bytes (N at most 1 MiB less
//   1000; in version v byte k is PatternByte(k + (v - 1) * 1000)) with ETag "v<v>". With
//   gzip=1 the document is kept compressed, as a stored ".gz" file is served: its gzip form
//   (the same bytes for the same N and version) goes out as stored, with "Content-Encoding:
//   gzip" whatever the request accepts, and lengths and ranges count the stored bytes. The
//   first D requests of key K are cut after C body bytes by the connection closing. Ranges
//   are answered with 206 and Content-Range (honour), with the whole document (ignore), or
//   with 206 and a Content-Range and body starting 10 bytes before the requested start
//   (wrong); a range that starts at or after the end gets 416 with "Content-Range: bytes */N"
//   and a page. With change=1, every request of K after the first gets version 2, S bytes
//   shorter with shrink=S; requests numbered in fail=I,J,... (from 0) get 503 "busy" (with
//   page=P, a page of P bytes that starts so). With pace=MS the body goes out in 16 KiB
//   pieces MS milliseconds apart;
// - "/requests?key=K": the number of requests that named key=K so far (every path counts
//   them), as text;
// - "/longheader?n=N": 302 whose Location header line holds N bytes; "/endless": 200 and
//   header lines without end; "/headreset": a status line and one header, then the
//   connection is reset;
// - any other path: 200 with the request's headers, one "Name: value" line each.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/files/test_temp_folder.h"
#include "base/process/test_server_fork.h"
#include "communication/async_http/test_server_support.h"

namespace ovra::test {

// Byte `offset` of the bodies of "/bytes" and "/slow".
inline char PatternByte(uint64_t offset) { return static_cast<char>((offset % 65536) % 251); }

class TestHttpServer {
public:
    explicit TestHttpServer(bool https = false) {
        folder_.Write("server.py", kScript);
        // The system interpreter starts faster than a user-level shim.
        const char* python =
            ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string command = std::string(python) + " -u " + (folder_ / "server.py").string();
        if (https) {
            WriteTestCertificate(folder_);
            command += " " + (folder_ / "cert.pem").string() + " " + (folder_ / "key.pem").string();
        }
        const std::string shell = "exec " + command;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
        pid_ = StartTestServer(argv, fds[1]);
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        const bool started = out && std::fscanf(out, "%d", &port_) == 1;
        if (out) std::fclose(out);
        if (!started) {
            StopTestServer(pid_);
            throw std::runtime_error("no port");
        }
    }
    ~TestHttpServer() { StopTestServer(pid_); }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return port_; }
    const TempFolder& Folder() const { return folder_; }

private:
    static constexpr const char* kScript = R"(
import gzip, http.server, os, socket, ssl, struct, sys, threading, time, urllib.parse, zlib
FOLDER = os.path.dirname(os.path.abspath(__file__))
BLOCK = bytes((i % 65536) % 251 for i in range(1 << 20))
REQUESTS = {}
REQUESTS_LOCK = threading.Lock()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def setup(self):
        super().setup()
        # Headers and body go out in separate writes; without this each small answer
        # waits for the client's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))
    def send_bytes(self, n, chunked=False, delay=0.0, piece=1 << 20):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(n))
        self.end_headers()
        if self.command == "HEAD":
            return
        sent = 0
        while sent < n:
            start = sent % len(BLOCK)
            part = BLOCK[start:start + min(piece, n - sent, len(BLOCK) - start)]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            else:
                self.wfile.write(part)
            sent += len(part)
            if delay:
                time.sleep(delay)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
    def send_framed(self, data, label, framing, code=200):
        self.send_response(code)
        if label is not None:
            self.send_header("Content-Encoding", label)
        if code in (204, 304):
            self.end_headers()  # these answers have no body, whatever their label says
            return
        if framing == "length":
            self.send_header("Content-Length", str(len(data)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if framing == "chunked":
            self.send_chunks(data)
        else:
            self.wfile.write(data)
        if framing == "close":
            self.hang_up()
    def cut(self, declared, sent, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(declared))
        self.end_headers()
        part = BLOCK[:sent]
        self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n" if chunked else part)
        self.hang_up()
    def hang_up(self):
        # The body ends here: the connection closes after its last byte.
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)
        self.close_connection = True
    def send_chunks(self, data):
        for at in range(0, len(data), 4096):
            part = data[at:at + 4096]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
    def reply(self, code, body=b"", headers=()):
        if code in (204, 304):
            body = b""  # these answers have no body; bytes sent anyway would poison the connection
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
    def count(self, key):
        # How many requests named the key before this one.
        with REQUESTS_LOCK:
            count = REQUESTS.get(key, 0)
            REQUESTS[key] = count + 1
        return count
    def document(self, query, count):
        if str(count) in query.get("fail", "").split(","):
            self.reply(503, b"busy".ljust(int(query.get("page", "0")), b"."))
            return
        n = int(query["n"])
        version = 2 if query.get("change") == "1" and count > 0 else 1
        if version == 2:
            n -= int(query.get("shrink", "0"))
        shift = (version - 1) * 1000
        content = BLOCK[shift:n + shift]
        if query.get("gzip") == "1":
            content = gzip.compress(content, mtime=0)
            n = len(content)
        mode = query.get("range", "honour")
        asked = self.headers.get("Range")
        start, end = 0, n
        if asked and mode != "ignore":
            first, last = asked.split("=", 1)[1].split("-", 1)
            if first == "":
                start = max(0, n - int(last))
            else:
                start = int(first)
                end = min(n, int(last) + 1) if last else n
            if start >= n:
                # As servers answer it: with a page of its own.
                self.reply(416, b"<html>416 Range Not Satisfiable</html>\n",
                           [("Content-Range", "bytes */%d" % n)])
                return
            if mode == "wrong":
                start = max(0, start - 10)
        body = content[start:end]
        self.send_response(206 if asked and mode != "ignore" else 200)
        if asked and mode != "ignore":
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, n))
        if query.get("gzip") == "1":
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", '"v%d"' % version)
        self.end_headers()
        if self.command == "HEAD":
            return
        if count < int(query.get("drops", "0")):
            self.wfile.write(body[:int(query.get("cut", "0"))])
            self.hang_up()
            return
        pace = int(query.get("pace", "0")) / 1000.0
        if not pace:
            self.wfile.write(body)
            return
        try:
            for at in range(0, len(body), 16384):
                self.wfile.write(body[at:at + 16384])
                self.wfile.flush()
                time.sleep(pace)
        except OSError:
            self.close_connection = True  # the client went away

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        body = self.read_body()
        n = int(query.get("n", "0"))
        if path == "/requests":
            with REQUESTS_LOCK:
                seen = REQUESTS.get(query.get("key", ""), 0)
            self.reply(200, b"%d" % seen)
            return
        count = self.count(query["key"]) if "key" in query else 0
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            time.sleep(60)
        elif path == "/silent":
            time.sleep(60)
        elif path == "/bytes":
            self.send_bytes(n, query.get("chunked") == "1")
        elif path == "/slow":
            time.sleep(int(query.get("pause", "0")) / 1000.0)
            self.send_bytes(n, query.get("chunked") == "1", 0.01, 4096)
        elif path == "/onthefly":
            if (query.get("always") != "1"
                    and "gzip" not in self.headers.get("Accept-Encoding", "").lower()):
                self.send_bytes(n)
                return
            data = gzip.compress(b"".join(BLOCK[:min(n - k, len(BLOCK))]
                                          for k in range(0, n, len(BLOCK))), mtime=0)
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if self.command != "HEAD":
                self.send_chunks(data)
        elif path == "/encoded":
            plain = BLOCK[:n]
            form = query.get("form", "whole")
            data = plain if form == "plain" else gzip.compress(plain, mtime=0)
            if form == "cut":
                data = data[:len(data) // 2]
            elif form == "stray":
                data += b"stray!\n"
            elif form == "empty":
                data = b""
            elif form == "first":
                data = data[:1]
            elif form == "members":
                data = (gzip.compress(plain[:n // 2], mtime=0) +
                        gzip.compress(plain[n // 2:], mtime=0))
            elif form == "damaged":
                data = data[:10] + b"\xff" * 64  # a deflate block of a type that does not exist
            self.send_framed(data, query["label"], query.get("framing", "length"),
                             int(query.get("code", "200")))
        elif path == "/file":
            with open(os.path.join(FOLDER, os.path.basename(query["name"])), "rb") as file:
                data = file.read()
            self.send_framed(data, query.get("label"), query.get("framing", "length"))
        elif path == "/digest":
            # The document behind Digest authentication: asked without credentials, a 401
            # with a challenge and a gzip body of its own (or a plain one), as a server whose
            # error pages are compressed sends it.
            if not self.headers.get("Authorization", "").startswith("Digest "):
                page = b"<html>401 Authorization Required</html>"
                headers = [("WWW-Authenticate", 'Digest realm="test", nonce="5ee1c0de", '
                            'qop="auth", algorithm=MD5'), ("Content-Type", "text/html"),
                           ("Set-Cookie", "challenge=issued")]
                if query.get("denied", "gzip") == "gzip":
                    page = gzip.compress(page, mtime=0)
                    headers.append(("Content-Encoding", "gzip"))
                self.reply(401, page, headers)
                return
            content = BLOCK[:n]
            headers = [("Content-Type", "application/octet-stream")]
            if query.get("final") == "gzip":
                content = gzip.compress(content, mtime=0)
                headers.append(("Content-Encoding", "gzip"))
            self.reply(200, content, headers)
        elif path == "/interim":
            # An informational answer with a header of its own before the final one.
            self.wfile.write(b"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n"
                             b"Content-Encoding: gzip\r\n\r\n")
            self.reply(200, BLOCK[:n], [("Content-Type", "application/octet-stream")])
        elif path == "/transfercoded":
            # "/bytes?n=N" in the transfer codings `te` (gzip, deflate, or a name no one
            # knows, "chunked" last or not at all), over a content coding `ce` (gzip) when
            # asked; with form=cut the transfer-coded stream stops halfway. Without chunked the
            # connection closes after the last byte.
            data = BLOCK[:n]
            if query.get("ce") == "gzip":
                data = gzip.compress(data, mtime=0)
            codings = [c.strip() for c in query["te"].split(",")]
            for coding in codings:
                if coding == "gzip":
                    data = gzip.compress(data, mtime=0)
                elif coding == "deflate":
                    data = zlib.compress(data)
            if query.get("form") == "cut":
                data = data[:len(data) // 2]
            self.send_response(int(query.get("code", "200")))
            self.send_header("Transfer-Encoding", query["te"])
            if query.get("ce"):
                self.send_header("Content-Encoding", query["ce"])
            if codings[-1] != "chunked":
                self.send_header("Connection", "close")
            self.end_headers()
            if codings[-1] == "chunked":
                self.send_chunks(data)
            else:
                self.wfile.write(data)
                self.hang_up()
        elif path == "/short":
            self.cut(n, n // 2, False)
        elif path == "/drop":
            self.cut(n, n // 2, True)
        elif path == "/status":
            self.reply(int(query["code"]), b"status " + query["code"].encode())
        elif path == "/text":
            extra = [("Content-Range", query["range"])] if "range" in query else []
            self.reply(int(query.get("code", "200")), query.get("body", "").encode(), extra)
        elif path == "/redirect":
            # The target goes out as UTF-8 bytes, as a server may send them.
            target = query.get("to", "").encode("utf-8").decode("latin-1")
            headers = [("Location", target)] if "to" in query else []
            if "cookie" in query:
                headers.append(("Set-Cookie", query["cookie"]))
            self.reply(int(query.get("code", "302")), b"redirect body", headers)
        elif path.startswith("/chain/"):
            left = int(path[len("/chain/"):])
            if left == 0:
                self.reply(200, b"end of chain")
            else:
                self.reply(302, b"", [("Location", "/chain/%d" % (left - 1))])
        elif path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif path == "/doc":
            self.document(query, count)
        elif path == "/longheader":
            self.reply(302, b"", [("Location", "/" + "a" * n)])
        elif path == "/endless":
            self.send_response(200)
            self.flush_headers()
            index = 0
            while True:
                self.wfile.write(b"X-Header-%d: value\r\n" % index)
                index += 1
        elif path == "/headreset":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Header: value\r\n")
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif path == "/echo":
            lines = ["METHOD %s" % self.command, "LENGTH %d" % len(body)]
            lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.reply(200, ("\n".join(lines) + "\n\n").encode() + body)
        else:
            text = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
            self.reply(200, text)
    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_COPY = do_HEAD = handle_any
class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128
server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

    TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace ovra::test
