// The file a download writes into: an output stream straight onto a file descriptor that
// keeps the system's reason (errno) for the first open, write or close that failed, which
// a standard file stream drops (it only says that something failed).
//
//   auto file = std::make_unique<DownloadFile>(path);
//   if (!file->IsOpen()) Report(std::strerror(file->Error()));
//   ... the transfer writes into *file ...
//   if (!file->Close()) Report(std::strerror(file->Error()));   // e.g. ENOSPC
#pragma once

#include <boost/filesystem/path.hpp>
#include <iostream>
#include <streambuf>

namespace ovra::zenkard {

class DownloadFile final : public std::iostream {
public:
    // Creates `path` or empties the file there, for writing (mode 0600 when created).
    explicit DownloadFile(const boost::filesystem::path& path);
    ~DownloadFile() override;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool IsOpen() const { return sink_.fd >= 0; }
    // Closes the file: true when it was open and every write and the close succeeded.
    bool Close();
    // errno of the first open, write or close that failed; 0 while none did.
    int Error() const { return sink_.error; }

private:
    // Unbuffered: every write goes to the descriptor at once.
    struct Sink final : std::streambuf {
        int fd = -1;
        int error = 0;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;
    };

    Sink sink_;
};

}  // namespace ovra::zenkard
