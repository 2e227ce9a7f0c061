// FTP replies and listings ("REPLIES\0LISTING"), spoken by a server on 127.0.0.1 that the
// target runs for each input. Line k of REPLIES answers the k-th step of the session (the
// greeting first, then each command); "-" or an empty line leaves the server's usual answer,
// a byte 0x01 inside a line breaks it into a multi-line reply. The passive-mode answers are
// always the server's own, so the client connects nowhere else. LISTING is what the data
// connection carries. The client lists the folder by names, lists it raw or downloads a
// file (the input's length picks which): each ends with one of its result codes; a listing
// by names is empty unless the result is Ok, and then holds one name per line of what the
// server sent, trimmed and decoded; a raw listing that is Ok holds the lines sent (ASCII
// mode: line ends as LF); a download that is Ok holds a start of the bytes sent, whatever
// size the server announced.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/algorithm/string/trim.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "communication/client/ftp_client.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/loopback_socket.h"

namespace {

using ovra::communication::FtpClient;

// How long the server waits for the client's next step: a client waiting for a reply that
// never ends then sees the connection close instead of its time-out.
constexpr int kIdleMs = 50;

using ovra::fuzz::ListenOnLoopback;
using ovra::fuzz::SendAll;
using ovra::fuzz::Socket;

class Server {
public:
    Server(const std::string& replies, std::string listing)
        : control_(ListenOnLoopback(controlPort_)),
          data_(ListenOnLoopback(dataPort_)),
          listing_(std::move(listing)) {
        std::size_t start = 0;
        while (start <= replies.size()) {
            auto end = replies.find('\n', start);
            if (end == std::string::npos) end = replies.size();
            script_.push_back(replies.substr(start, end - start));
            start = end + 1;
        }
        serving_.Start([this] { Serve(); });
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const { return controlPort_; }

private:
    // Whether the socket has something to read within `waitMs` (-1: any time), before the end.
    bool Readable(int fd, int waitMs = kIdleMs) const { return serving_.Readable(fd, waitMs); }

    // Waits for the client's connection as long as the session lasts: a loaded machine may
    // keep the client from connecting for a while, and a server gone by then leaves it
    // waiting for a greeting or a listing until its own time-out. Replies go out at once,
    // not held back for the client's acknowledgement.
    int Accept(int listener) const {
        if (!Readable(listener, -1)) return -1;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }

    // The scripted reply of the next step, or the usual one.
    std::string Reply(const std::string& usual) {
        std::string line = next_ < script_.size() ? script_[next_] : std::string("-");
        ++next_;
        if (line.empty() || line == "-") line = usual;
        for (char& c : line) {
            if (c == '\x01') c = '\n';
        }
        std::string text;
        for (const char c : line) {
            if (c == '\n') text += '\r';
            text += c;
        }
        return text + "\r\n";
    }

    bool ReadCommand(int fd, std::string& command) {
        while (true) {
            const auto end = pending_.find("\r\n");
            if (end != std::string::npos) {
                command = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                return true;
            }
            if (!Readable(fd)) return false;
            char block[512];
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) return false;
            pending_.append(block, static_cast<std::size_t>(n));
        }
    }

    void SendListing() {
        const Socket connection(Accept(data_.Fd()));
        if (connection.Fd() >= 0) SendAll(connection.Fd(), listing_);
    }

    void Serve() {
        const Socket connection(Accept(control_.Fd()));
        const int fd = connection.Fd();
        if (fd < 0 || !SendAll(fd, Reply("220 ready"))) return;
        std::string command;
        while (ReadCommand(fd, command)) {
            const std::string verb = command.substr(0, command.find(' '));
            std::string reply;
            if (verb == "EPSV") {
                ++next_;
                reply = "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort_) +
                        "|)\r\n";
            } else if (verb == "PASV") {
                ++next_;
                reply = "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort_ / 256) +
                        "," + std::to_string(dataPort_ % 256) + ")\r\n";
            } else if (verb == "NLST" || verb == "LIST" || verb == "RETR") {
                reply = Reply("150 here it comes");
                if (reply[0] == '1') {
                    if (!SendAll(fd, reply)) return;
                    SendListing();
                    reply = Reply("226 done");
                }
            } else if (verb == "USER") {
                reply = Reply("331 password please");
            } else if (verb == "PASS") {
                reply = Reply("230 logged in");
            } else if (verb == "PWD") {
                reply = Reply("257 \"/\"");
            } else if (verb == "SIZE") {
                reply = Reply("213 " + std::to_string(listing_.size()));
            } else if (verb == "QUIT") {
                SendAll(fd, Reply("221 bye"));
                return;
            } else {
                reply = Reply("200 ok");
            }
            if (!SendAll(fd, reply)) return;
        }
    }

    int controlPort_ = 0;
    int dataPort_ = 0;
    Socket control_;
    Socket data_;
    std::string listing_;
    std::vector<std::string> script_;
    std::size_t next_ = 0;
    std::string pending_;
    // Last: the session ends (the server's thread is joined) before the members above go.
    ovra::fuzz::ServingThread serving_;
};

// A listing travels in ASCII mode, in which libcurl hands over every CR LF and every lone
// CR as one LF.
std::string AsciiLines(const std::string& listing) {
    std::string lines;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (listing[i] != '\r') {
            lines += listing[i];
            continue;
        }
        lines += '\n';
        if (i + 1 < listing.size() && listing[i + 1] == '\n') ++i;
    }
    return lines;
}

// The names a listing by names holds: one per line, trimmed, decoded.
std::vector<std::wstring> NamesOf(const std::string& listing) {
    std::vector<std::wstring> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        boost::algorithm::trim(line);
        names.push_back(ovra::fuzz::Wide(line));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = ovra::fuzz::Split(data, size, 2);
    const std::string& listing = parts[1];
    Server server(parts[0], listing);
    FtpClient ftp(ovra::Encoding::UTF8);
    ftp.SetSkipPasvIP(true);
    ftp.SetTimeout(10000);
    const std::wstring folder = L"ftp://127.0.0.1:" + std::to_wstring(server.Port()) + L"/pub";
    FtpClient::Result result;
    switch (size % 3) {
        case 0: {
            std::vector<std::wstring> names{L"left over"};
            result = ftp.ListDir(folder.c_str(), names);
            if (result == FtpClient::Ok) {
                OVRA_FUZZ_CHECK(names == NamesOf(AsciiLines(listing)));
            } else {
                OVRA_FUZZ_CHECK(names.empty());
            }
            break;
        }
        case 1: {
            std::ostringstream raw;
            result = ftp.ListRaw(folder.c_str(), raw);
            if (result == FtpClient::Ok) OVRA_FUZZ_CHECK(raw.str() == AsciiLines(listing));
            break;
        }
        default: {
            std::ostringstream file;
            result = ftp.Download((folder + L"/file.bin").c_str(), file);
            if (result == FtpClient::Ok) OVRA_FUZZ_CHECK(listing.starts_with(file.str()));
            break;
        }
    }
    OVRA_FUZZ_CHECK(result >= FtpClient::Ok && result <= FtpClient::Aborted);
    OVRA_FUZZ_CHECK(ftp.ErrorText() != nullptr);
    return 0;
}
