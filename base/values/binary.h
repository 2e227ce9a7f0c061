// ovra::Binary, the value of binary fields: a block of bytes shared between copies and copied
// on the first change (copy on write), optionally backed lazily by a caller's data source.
//
//   ovra::Binary b(std::vector<unsigned char>{1, 2, 3});
//   ovra::Binary copy = b;          // shares the bytes
//   copy.ReadFrom("xy", 2);         // copy detaches; b still holds 1, 2, 3
//   std::wstring hex = ovra::DataToHex(std::vector<unsigned char>{1, 2, 0xFF});   // L"0102FF"
//
// A source-backed value answers Size() from the source without reading it; the first
// operation that needs the bytes reads them once and drops the source. Const operations may
// so change the shared data, which is why a value and its copies must stay on one thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace ovra {

class RpcFile;

class Binary {
public:
    // A lazy provider of the content, implemented by callers.
    class IDataSource {
    public:
        virtual ~IDataSource();
        // Writes at most `count` bytes of the content from its start (the largest unsigned
        // long: all of it).
        virtual unsigned long WriteTo(std::ostream& target, unsigned long count) = 0;
        virtual unsigned long Size() = 0;
    };

    // The shared storage: bytes in memory, or a source that defines the content.
    class Data {
    public:
        Data();
        // Copies the bytes, shares the source.
        Data(const Data& other);
        explicit Data(std::shared_ptr<IDataSource> source);

        void ReadFrom(const std::vector<char>& bytes);
        void ReadFrom(const std::vector<unsigned char>& bytes);
        void ReadFrom(const char* data, unsigned long n);
        // Up to n bytes of the stream, or all of it for n = 0. A stream that is or turns bad
        // raises std::ios_base::failure; its exception mask is restored afterwards.
        void ReadFrom(std::istream& in, unsigned long n);

        unsigned long WriteTo(char* out, unsigned long capacity) const;
        unsigned long WriteTo(std::vector<char>& out) const;
        unsigned long WriteTo(std::vector<unsigned char>& out) const;
        unsigned long WriteTo(std::ostream& out) const;

        unsigned long Size() const;
        bool Equal(const Data& other) const;
        // Drops the source and the bytes.
        void Reset();
        // Reads a source's content into memory and drops the source.
        void ReadItself() const;

        mutable std::vector<char> bytes;
        mutable std::shared_ptr<IDataSource> source;
    };

    Binary();
    Binary(const Binary& other);
    Binary& operator=(const Binary& other);
    explicit Binary(std::shared_ptr<IDataSource> source);
    explicit Binary(const std::vector<unsigned char>& bytes);
    // The file's content from the stream's current position to its end; the stream is then
    // rewound to its start with its state cleared. The file's declared size is not used.
    explicit Binary(const RpcFile& file);
    ~Binary();

    // Each replaces the content (and drops any source).
    void ReadFrom(const std::vector<char>& bytes);
    void ReadFrom(const std::vector<unsigned char>& bytes);
    void ReadFrom(const char* data, unsigned long n);
    // Up to n bytes of the stream, or all of it for n = 0.
    void ReadFrom(std::istream& in, unsigned long n);

    // min(Size(), capacity) bytes from the start; returns the count.
    unsigned long WriteTo(char* out, unsigned long capacity) const;
    // The vector gets exactly the content; returns its size.
    unsigned long WriteTo(std::vector<char>& out) const;
    unsigned long WriteTo(std::vector<unsigned char>& out) const;
    // Returns how far the stream's put position moved.
    unsigned long WriteTo(std::ostream& out) const;

    unsigned long Size() const;
    bool Empty() const { return Size() == 0; }
    bool Equal(const Binary& other) const;
    bool operator==(const Binary& other) const { return Equal(other); }
    bool operator!=(const Binary& other) const { return !Equal(other); }

    // The first byte, or null when empty. The mutable form detaches first.
    char* DataPtr();
    const char* DataPtr() const;
    const std::vector<char>& Buffer() const;

    // "Двоичные данные, <size> байт".
    std::wstring ToString() const;

private:
    Data& SharedData() const;
    Data& Detach();

    mutable std::shared_ptr<Data> data_;
};

// Wide: the ToString() text. Bytes: the raw content.
template <>
struct Stringify<Binary> {
    static void ToString(const Allocator<wchar_t>& out, const Binary& value);
    static void ToString(const Allocator<char>& out, const Binary& value);
};

// The rest of the stream, each wide character becoming one byte; a character above U+007F
// raises ovra::EncodeException.
std::wistream& operator>>(std::wistream& in, Binary& value);

// Two upper-case hexadecimal digits per byte, high nibble first, no separators.
std::wstring DataToHex(const std::vector<unsigned char>& bytes);
std::wstring DataToHex(const unsigned char* data, unsigned long n);

}  // namespace ovra
