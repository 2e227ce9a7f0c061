// ovra::TmpFileStreamDevice: a seekable Boost.Iostreams device over an anonymous temporary
// file in the temporary folder. The file has no name in any folder, nobody else can open
// it, and its data lives as long as some copy of the device does. Copies share one file
// and one position.
//
//   #include <boost/iostreams/stream.hpp>
//   boost::iostreams::stream<ovra::TmpFileStreamDevice> body{ovra::TmpFileStreamDevice()};
//   body << "the data";
//   body.seekg(0);   // read back from the start
//
// A device and its copies have no lock: use them from one thread at a time. Read, write and
// seek failures throw std::ios_base::failure ("failed reading", "failed writing", "failed
// seeking" with the system's text).
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <ios>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra {

class TmpFileStreamDevice {
public:
    using char_type = char;
    using category = boost::iostreams::seekable_device_tag;

    // A device on a new, empty file at position 0. Logs and throws ovra::Exception
    // "Не удалось создать временный файл "<path>". <system text>" when the file cannot be
    // created (missing or unwritable temporary folder, no space, no descriptor left).
    TmpFileStreamDevice();

    // Up to n bytes at the current position; -1 at the end of the file.
    std::streamsize read(char* buffer, std::streamsize n);
    // All n bytes at the current position (in pieces of at most 0x7ffff000 bytes).
    std::streamsize write(const char* data, std::streamsize n);
    // The new position from the start of the file.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);
    bool is_open() const;
    // "/proc/<pid>/fd/<descriptor>": opens the same file again while the device lives, from
    // this process only.
    boost::filesystem::path get_file_path() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ovra
