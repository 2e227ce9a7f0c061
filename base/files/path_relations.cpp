#include "base/files/path_relations.h"

#include <fstream>
#include <iterator>

#include "base/files/file_streams.h"
#include "base/text/encoding.h"

namespace ovra::filesystem {

std::wstring GetUtf8FileContent(const boost::filesystem::path& file) {
    std::ifstream in;
    OpenBinaryFile(in, file);
    if (!in) return std::wstring();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return DecodeString<Encoding::UTF8>(bytes.data() + skip, bytes.size() - skip,
                                        ExceptionThrowPolicy());
}

bool Equals(const boost::filesystem::path& a, const boost::filesystem::path& b) {
    return a.compare(b) == 0;
}

boost::optional<boost::filesystem::path> IsInFolder(const boost::filesystem::path& file,
                                                    const boost::filesystem::path& folder) {
    // Normalised first: a ".." in the file path must not lead out of the folder unseen.
    const boost::filesystem::path normalFile = file.lexically_normal();
    const boost::filesystem::path normalFolder = folder.lexically_normal();
    auto f = normalFile.begin();
    auto d = normalFolder.begin();
    while (f != normalFile.end() && d != normalFolder.end()) {
        if (*d == "." && std::next(d) == normalFolder.end()) {
            ++d;  // a folder written with a trailing separator
            continue;
        }
        if (*f != *d) return boost::none;
        ++f;
        ++d;
    }
    // Nothing left, or only the "." of a trailing separator: the folder itself.
    if (f == normalFile.end() || (*f == "." && std::next(f) == normalFile.end())) {
        return boost::none;
    }
    boost::filesystem::path relative;
    for (; f != normalFile.end(); ++f) relative /= *f;
    return relative;
}

}  // namespace ovra::filesystem
