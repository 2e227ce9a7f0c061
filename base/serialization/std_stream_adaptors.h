// Standard library streams seen as binary streams. Each adaptor owns its stream (from a
// unique_ptr), shares it (shared_ptr, input only) or borrows it (a reference that must
// outlive the adaptor). Every operation is one call of the standard stream.
//
//   #include "base/serialization/binary_serialization.h"
//   std::ifstream file("/tmp/names.bin", std::ios::binary);
//   ovra::bs::StdIStreamAdaptor in(file);
//   std::string name;
//   ovra::bs::BinarySerialization<std::string>::ImplDeserialize(in, name, true);
//
// Failures raise the internal errors "Unable to read <n> bytes from std stream" and "Unable
// to write <n> bytes to std stream" (logged, ovra::Exception).
#pragma once

#include <iosfwd>
#include <memory>

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

class StdIStreamAdaptor : public AbstractIStream {
public:
    explicit StdIStreamAdaptor(std::unique_ptr<std::istream> stream);
    explicit StdIStreamAdaptor(std::shared_ptr<std::istream> stream);
    explicit StdIStreamAdaptor(std::istream& stream);
    ~StdIStreamAdaptor() override;

    // Fails when the stream delivers fewer bytes or ends in an error other than end-of-file.
    void Read(char* data, unsigned long size) override;
    // What one read delivered; the stream's state stays as the read left it.
    unsigned long ReadUpTo(char* data, unsigned long size) override;
    // Clears the state and seeks to the beginning; true even when the stream cannot seek.
    bool Reset() override;

private:
    std::istream* stream_;
    std::unique_ptr<std::istream> owned_;
    std::shared_ptr<std::istream> shared_;
};

class StdOStreamAdaptor : public AbstractOStream {
public:
    explicit StdOStreamAdaptor(std::unique_ptr<std::ostream> stream);
    explicit StdOStreamAdaptor(std::ostream& stream);
    ~StdOStreamAdaptor() override;

    // Fails when the stream's state is not good afterwards.
    void Write(const char* data, unsigned long size) override;

private:
    std::ostream* stream_;
    std::unique_ptr<std::ostream> owned_;
};

// Reads and writes one standard stream, so both directions share its state: after a read
// that met the end, writes fail until Reset.
class StdIOStreamAdaptor : public AbstractIOStream {
public:
    explicit StdIOStreamAdaptor(std::unique_ptr<std::iostream> stream);
    explicit StdIOStreamAdaptor(std::iostream& stream);
    ~StdIOStreamAdaptor() override;

    void Read(char* data, unsigned long size) override;
    unsigned long ReadUpTo(char* data, unsigned long size) override;
    bool Reset() override;
    void Write(const char* data, unsigned long size) override;

private:
    std::iostream* stream_;
    std::unique_ptr<std::iostream> owned_;
};

}  // namespace ovra::bs
