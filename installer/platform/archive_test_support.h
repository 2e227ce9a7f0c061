// Test helper: archive packages made at test time with Python's tarfile and zipfile, so
// that hostile entries (".." names, absolute names, links pointing out, set-user-id modes,
// special files) can be written as they are.
#pragma once

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/process/process.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard::testing {

// Entries are Python tuples (name, kind, value, mode): kind 'f' a file with the text
// `value`, 'd' a folder, 'l' a symbolic link to `value`, 'h' a hard link to the entry
// `value`, 'c' a character device, 'p' a FIFO. Use TAR(...) or ZIP(...) with a list of them.
inline const char kArchivePython[] = R"PY(
import io, sys, tarfile, zipfile
def TAR(entries, mode='w:gz'):
    with tarfile.open(out, mode) as t:
        for name, kind, value, perm in entries:
            info = tarfile.TarInfo(name)
            info.mode = perm
            data = b''
            if kind == 'f':
                data = value.encode() if isinstance(value, str) else value
                info.size = len(data)
            else:
                info.type = {'d': tarfile.DIRTYPE, 'l': tarfile.SYMTYPE, 'h': tarfile.LNKTYPE,
                             'c': tarfile.CHRTYPE, 'p': tarfile.FIFOTYPE}[kind]
                info.linkname = value
            t.addfile(info, io.BytesIO(data) if kind == 'f' else None)
def ZIP(entries):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, kind, value, perm in entries:
            zi = zipfile.ZipInfo(name)
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.create_system = 3
            kinds = {'f': 0o100000, 'd': 0o040000, 'l': 0o120000}
            zi.external_attr = ((kinds[kind] | perm) << 16) | (0x10 if kind == 'd' else 0)
            z.writestr(zi, value)
)PY";

// Runs python3 once with the helper code above and, for each archive, `code` with `out`
// naming its file.
inline void MakeArchives(
    const std::vector<std::pair<boost::filesystem::path, std::string>>& archives) {
    std::string program = kArchivePython;
    std::vector<std::wstring> args = {L"-c", L""};
    for (std::size_t i = 0; i < archives.size(); ++i) {
        program += "out = sys.argv[" + std::to_string(i + 1) + "]\n" + archives[i].second + "\n";
        args.push_back(archives[i].first.wstring());
    }
    args[1] = DecodeToWString(BinaryStringView(program.data(), program.size()), Encoding::UTF8);
    ovra::Process python = ovra::Process::Run(L"python3", args, 0, L"", false);
    ASSERT_TRUE(python.Wait(boost::posix_time::seconds(60)));
    ASSERT_EQ(python.GetExitCode(), 0) << program;
}

inline void MakeArchive(const boost::filesystem::path& file, const std::string& code) {
    MakeArchives({{file, code}});
}

}  // namespace ovra::zenkard::testing
