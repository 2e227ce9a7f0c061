#!/usr/bin/env python3
"""What a program may call at its exit, as the libraries' guide (docs/libraries.md) says: a
program built against an installation of this build makes a GET in both blocking forms (against
a local server on 127.0.0.1), a log record, a JSON parse and a process run in main, then the same from
an exit handler registered at main's start and from a global object's destructor. Each call
gives there what it gives in main, every record reaches the day's events file with the
process's memory figure, and under valgrind the run reads no freed memory and loses none for
good.

Usage: calls_at_exit_test.py <build folder> <c++ compiler>
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

BUILD = None
COMPILER = None
PAGE = b"page"
# Each call printed with its outcome, under the place it is made from.
PROGRAM = r"""
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "base/log/log_record.h"
#include "base/process/process.h"
#include "base/text/exception.h"
#include "communication/client/http_client.h"
#include "communication/client/http_status_codes.h"
#include "rpc/json_parse.h"

namespace {

std::wstring g_url;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Code(ovra::HttpStatus status) {
    const auto code = ovra::communication::StatusToHTTPCodeIfValid(status);
    if (code) return std::to_string(code->first);
    std::ostringstream text;  // no response: the transport's outcome
    text << "status " << status;
    return text.str();
}

void Call(const std::string& where, const std::string& name,
          const std::function<std::string()>& call) {
    std::string outcome;
    try {
        outcome = call();
    } catch (const ovra::Exception& e) {
        outcome = "threw " + Narrow(e.ErrorMessage());
    } catch (const std::exception& e) {
        outcome = std::string("threw ") + e.what();
    }
    std::cout << where << " " << name << ": " << outcome << std::endl;
}

void Calls(const std::string& where) {
    Call(where, "get", [] {
        ovra::communication::HTTPClient client(L"exit/1.0");
        std::ostringstream body;
        const ovra::HttpStatus status = client.Get(g_url, body);
        return Code(status) + " " + body.str();
    });
    Call(where, "get response", [] {
        ovra::communication::HTTPClient client(L"exit/1.0");
        auto [status, body] = client.Get(g_url);
        std::string text;
        if (body) std::getline(*body, text);
        return Code(status) + " " + text;
    });
    Call(where, "log", [&where] {
        const std::wstring text(where.begin(), where.end());
        ovra::log::Submit(ovra::log::LogRecord::Create(ovra::logging::Standard, L"at " + text));
        return std::string("submitted");
    });
    Call(where, "json", [] {
        std::unique_ptr<ovra::IObjectReader> reader(
            ovra::rpc::JsonParse(std::wstring(L"{\"a\":\"b\"}"), 0));
        std::wstring value;
        (*reader)[L"a"]->Read(value);
        return Narrow(value);
    });
    Call(where, "process", [] {
        ovra::Process child = ovra::Process::Run(L"/bin/sh", {L"-c", L"echo child; exit 3"},
                                                 ovra::IPC_PIPES, L"", false);
        std::string line;
        std::getline(child.StdOut(), line);
        const bool ended = child.Wait(boost::posix_time::seconds(60));
        return line + " " + (ended ? std::to_string(child.GetExitCode()) : "running");
    });
}

struct AtItsEnd {
    ~AtItsEnd() { Calls("destructor"); }
} g_atItsEnd;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::atexit([] { Calls("handler"); });
    g_url.assign(argv[1], argv[1] + std::strlen(argv[1]));
    Calls("main");
    return 0;
}
"""
PLACES = ("main", "handler", "destructor")


def expected_output():
    page = PAGE.decode()
    return "".join(f"{where} get: 200 {page}\n{where} get response: 200 {page}\n"
                   f"{where} log: submitted\n{where} json: b\n{where} process: child 3\n"
                   for where in PLACES)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class CallsAtExitTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix=f"ovra-calls-at-exit-{os.getpid()}-")
        prefix = os.path.join(cls.folder, "installed")
        for component in ("Unspecified", "headers"):
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix,
                                   "--component", component],
                                  capture_output=True, text=True, timeout=300)
            assert done.returncode == 0, done
        source = os.path.join(cls.folder, "calls_at_exit.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(PROGRAM)
        cls.program = os.path.join(cls.folder, "calls_at_exit")
        include = os.path.join(prefix, "include", "ovra")
        lib = os.path.join(prefix, "lib")
        # A whole compile of the client's headers: generous on a busy machine.
        done = subprocess.run([COMPILER, "-std=c++20", "-I", include, source, "-o",
                               cls.program, "-L", lib, "-Wl,-rpath," + lib,
                               "-lovra-vuz300", "-lovra-communication300", "-lovra-roz300",
                               "-lboost_filesystem", "-lboost_iostreams", "-pthread"],
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = f"http://127.0.0.1:{cls.server.server_address[1]}/page"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_program(self, wrapper):
        """The program's run under `wrapper` (a command before it), and its log folder."""
        data = tempfile.mkdtemp(prefix="data-", dir=self.folder)
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "GLIBC_TUNABLES")}
        env["OVRA_DATADIR"] = data
        # valgrind's reports of glibc's wide-text comparison go with AVX2 off (docs/libraries.md).
        env["GLIBC_TUNABLES"] = "glibc.cpu.hwcaps=-AVX2"
        run = subprocess.run(wrapper + [self.program, self.url], env=env, capture_output=True,
                             text=True, timeout=240)
        return run, os.path.join(data, "logs")

    def test_what_main_calls_works_alike_from_an_exit_handler_and_a_static_destructor(self):
        # What valgrind reports of the resolver's thread, "possibly lost" (docs/libraries.md), is not
        # shown: any other report fails the run.
        valgrind = ["valgrind", "-q", "--leak-check=full", "--show-leak-kinds=definite",
                    "--errors-for-leak-kinds=definite", "--error-exitcode=99"]
        # (way, command before the program)
        ways = [("plain", []), ("valgrind", valgrind)]
        for way, wrapper in ways:
            with self.subTest(way):
                if wrapper and not shutil.which(wrapper[0]):
                    self.skipTest("valgrind is not installed")
                run, logs = self.run_program(wrapper)
                self.assertEqual((run.returncode, run.stdout), (0, expected_output()), run)
                self.assertEqual(run.stderr, "", run)
                events = [os.path.join(d, n) for d, _, names in os.walk(logs) for n in names
                          if n.endswith("_events.log")]
                # A run across midnight writes two days' files. Each record with its text and
                # whether its memory figure (resident bytes) was read.
                records = []
                for path in sorted(events):
                    with open(path, encoding="utf-8") as f:
                        for line in f.read().splitlines():
                            fields = line.split("\t")
                            records.append((fields[-1], int(fields[2]) > 0))
                self.assertEqual(records, [(f"at {where}", True) for where in PLACES], events)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    COMPILER = sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
