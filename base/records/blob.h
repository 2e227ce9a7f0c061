// ovra::IBlob, the large binary object behind a file field, implemented by the programs that
// use the library; ovra::BlobIStream reads one as a standard input stream.
//
//   std::string ReadAll(std::unique_ptr<ovra::IBlob> blob) {
//       ovra::BlobIStream in(blob.release());   // the stream owns the blob from here on
//       return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
//   }
//
// The stream refills itself from the blob in pieces of at most 2048 bytes and positions only
// forward; refusals raise ovra::Exception (code -1, logged as an internal error).
#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class IBlob {
public:
    using Range = std::pair<unsigned long, unsigned long>;  // offset, length

    virtual ~IBlob() = default;

    unsigned long Import(std::istream& in, unsigned long length) {
        return ImportStream(in, length);
    }
    unsigned long Import(std::vector<unsigned char>& bytes) { return ImportBytes(bytes); }
    unsigned long Export(char* buffer, unsigned long length) {
        return ExportBuffer(buffer, length);
    }
    unsigned long Export(std::ostream& out, unsigned long length) {
        return ExportStream(out, length);
    }
    unsigned long Export(std::ostream& out, Range range) { return ExportRange(out, range); }
    // Each range in order; the sum of what they export (0 for no range).
    unsigned long Export(std::ostream& out, const std::vector<Range>& ranges);
    unsigned long Export(std::vector<unsigned char>& bytes, unsigned long length) {
        return ExportBytes(bytes, length);
    }
    void SetName(const std::wstring& name) { SetNameImpl(name); }
    unsigned long Size() { return SizeImpl(); }
    long ID() { return IdImpl(); }
    std::wstring Name() { return NameImpl(); }
    std::wstring Guid() { return GuidImpl(); }
    bool IsEOF() { return IsEofImpl(); }
    void ResetEOF() { ResetEofImpl(); }

protected:
    virtual unsigned long ImportStream(std::istream& in, unsigned long length) = 0;
    virtual unsigned long ExportBuffer(char* buffer, unsigned long length) = 0;
    virtual unsigned long ExportStream(std::ostream& out, unsigned long length) = 0;
    virtual unsigned long ExportRange(std::ostream& out, Range range) = 0;
    virtual unsigned long ImportBytes(std::vector<unsigned char>& bytes) = 0;
    virtual unsigned long ExportBytes(std::vector<unsigned char>& bytes, unsigned long length) = 0;
    virtual void SetNameImpl(const std::wstring& name) = 0;
    virtual unsigned long SizeImpl() = 0;
    virtual long IdImpl() = 0;
    virtual std::wstring NameImpl() = 0;
    virtual std::wstring GuidImpl() = 0;
    virtual bool IsEofImpl() = 0;
    virtual void ResetEofImpl() = 0;
};

// The stream buffer of BlobIStream: owns the blob, reads it through a 2048-byte buffer.
class IBlobStreamBuf : public std::streambuf {
public:
    static constexpr std::size_t kBufferSize = 2048;

    explicit IBlobStreamBuf(IBlob* blob);

protected:
    int_type underflow() override;
    // Input only, forward only, within the size; `cur` and `end` count from the current
    // position and from the end, `beg` takes only the offset 0 (the start): "Ошибочное
    // направление обмена данными с буфером потока на основе BLOB-поля!", "Ошибочное
    // направление позиционирования буфера потока на основе BLOB-поля!" (a non-zero offset from
    // the start), "Нельзя сместить буфера потока на основе BLOB-поля назад!", "Ошибочная
    // величина смещения буфера потока на основе BLOB-поля!".
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

private:
    unsigned long Position() const;

    std::unique_ptr<IBlob> blob_;
    char buffer_[kBufferSize];
    unsigned long read_ = 0;  // bytes taken from the blob so far
    unsigned long size_;
};

class BlobIStream : public std::istream {
public:
    // Takes the blob over.
    explicit BlobIStream(IBlob* blob);
    ~BlobIStream() override;

private:
    std::unique_ptr<IBlobStreamBuf> buffer_;
};

}  // namespace ovra
