// The kinds of ovra::Pipe: a FIFO made here (ServerPipeImpl), a FIFO made by the other side
// (ClientPipeImpl), an open descriptor (a ClientPipeImpl without a folder), and nothing
// (EmptyPipeImpl).
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/process/named_mutex.h"

namespace ovra::pipe {

class PipeImpl {
public:
    virtual ~PipeImpl() = default;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual std::uint64_t Read(char* buffer, std::size_t size) = 0;
    virtual std::uint64_t Write(const char* data, std::size_t size) = 0;
    virtual void Flush() = 0;
    virtual bool IsValid() const = 0;
    virtual void Close() = 0;
    virtual std::wstring Name() const = 0;
    virtual void SetTimeout(const boost::posix_time::time_duration& timeout) = 0;
    virtual boost::posix_time::time_duration Timeout() const = 0;
    virtual int GetMode() const = 0;
};

class UnixPipeImpl : public PipeImpl {
public:
    UnixPipeImpl(const UnixPipeImpl&) = delete;
    UnixPipeImpl& operator=(const UnixPipeImpl&) = delete;
    // Closes an owned open descriptor; never throws.
    ~UnixPipeImpl() override;

    void Connect() override;
    void Disconnect() override;
    std::uint64_t Read(char* buffer, std::size_t size) override;
    std::uint64_t Write(const char* data, std::size_t size) override;
    void Flush() override;
    bool IsValid() const override { return descriptor_ >= 0; }
    void Close() override { Disconnect(); }
    std::wstring Name() const override { return name_; }
    void SetTimeout(const boost::posix_time::time_duration& timeout) override {
        timeout_ = timeout;
    }
    boost::posix_time::time_duration Timeout() const override { return timeout_; }
    int GetMode() const override { return mode_; }

protected:
    // A named pipe in the pipe folder.
    UnixPipeImpl(const std::wstring& name, int mode);
    // An open descriptor.
    UnixPipeImpl(int descriptor, bool ownsDescriptor, int mode);

    // The FIFO's name in the pipe folder, in the file-system encoding.
    std::string FileName() const;
    // Closes the descriptor quietly.
    void Release() noexcept;

private:
    // Throws the read or write error (code 1 or 2) with the time-out text when time is up.
    void CheckTimeout(std::int64_t startUs, int code) const;
    // The time-out has passed since the start.
    bool TimedOut(std::int64_t startUs) const;
    // Opens the FIFO without blocking; a writing side waits for a reader within the
    // time-out. Throws the open errors (code 3).
    int OpenFifo(int folder, const std::string& file);

    int descriptor_ = -1;
    std::wstring name_;
    const wchar_t* folder_ = nullptr;
    boost::posix_time::time_duration timeout_ = boost::posix_time::pos_infin;
    int mode_ = 0;
    bool ownsDescriptor_ = true;
};

// The side that made the FIFO: removes it on Close and on destruction.
class ServerPipeImpl : public UnixPipeImpl {
public:
    ServerPipeImpl(const std::wstring& name, int mode);
    ~ServerPipeImpl() override;
    void Close() override;

private:
    // Held while the FIFO stands, so the sweep of a later process can tell a FIFO whose
    // server ended without removing it (detail::PipeMarkName).
    std::optional<NamedMutex> mark_;
};

class ClientPipeImpl : public UnixPipeImpl {
public:
    // Of an existing FIFO: PipeException code 4 when there is none.
    ClientPipeImpl(const std::wstring& name, int mode);
    // Of an open descriptor: connected from the start.
    ClientPipeImpl(int descriptor, bool ownsDescriptor, int mode);
};

class EmptyPipeImpl : public PipeImpl {
public:
    void Connect() override {}
    void Disconnect() override {}
    std::uint64_t Read(char*, std::size_t) override { return 0; }
    std::uint64_t Write(const char*, std::size_t) override { return 0; }
    void Flush() override {}
    bool IsValid() const override { return false; }
    void Close() override {}
    std::wstring Name() const override { return std::wstring(); }
    void SetTimeout(const boost::posix_time::time_duration&) override {}
    boost::posix_time::time_duration Timeout() const override {
        return boost::posix_time::pos_infin;
    }
    int GetMode() const override { return 0; }
};

}  // namespace ovra::pipe
