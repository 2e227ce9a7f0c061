/*
 * Presents a blob as a standard input stream that reads in pieces and moves only forward. The
 * stream owns the buffer, the buffer owns the blob, and reading pulls the next piece through
 * underflow. Seeking has no support from the blob: it computes a target and discards bytes up to
 * it. Both rest on the count of bytes taken from the blob, less those still unread in the buffer.
 */
#include "base/records/blob.h"

#include <algorithm>

#include "base/text/error_log.h"

namespace ovra {

unsigned long IBlob::Export(std::ostream& out, const std::vector<Range>& ranges) {
    unsigned long total = 0;
    for (const Range& range : ranges) total += Export(out, range);
    return total;
}

// The size is asked once and bounds all later reads and seeks. The empty get area makes the first
// read call underflow.
IBlobStreamBuf::IBlobStreamBuf(IBlob* blob) : blob_(blob), size_(blob->Size()) {
    setg(buffer_, buffer_, buffer_);
}

IBlobStreamBuf::int_type IBlobStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (read_ >= size_) return traits_type::eof();
    // Never asks past the size: 5000 bytes come as 2048, 2048 and 904.
    const unsigned long piece = std::min<unsigned long>(kBufferSize, size_ - read_);
    const unsigned long got = blob_->Export(buffer_, piece);
    if (got == 0) return traits_type::eof();
    read_ += got;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

// With 3000 bytes taken and 899 of them unread, the position is 2101.
unsigned long IBlobStreamBuf::Position() const { return read_ - (egptr() - gptr()); }

IBlobStreamBuf::pos_type IBlobStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode mode) {
    if (mode & std::ios_base::out)
        detail::ThrowInternalError(
            L"Ошибочное направление обмена данными с буфером потока на основе BLOB-поля!");
    // Only the start itself is reachable from the beginning: any other absolute position is
    // refused, as a position behind the current one would need a rewind.
    if (direction == std::ios_base::beg && offset != 0)
        detail::ThrowInternalError(
            L"Ошибочное направление позиционирования буфера потока на основе BLOB-поля!");
    const unsigned long position = Position();
    // The standard meaning of each direction, so that seeking to the end finds the blob's
    // size rather than answering the current position.
    const long origin = direction == std::ios_base::beg   ? 0L
                        : direction == std::ios_base::end ? static_cast<long>(size_)
                                                          : static_cast<long>(position);
    const long target = origin + static_cast<long>(offset);
    // At position 2101 of 3000, an offset of -1000 from the end gives 2000 and is refused, while
    // -10 gives 2990 and is allowed.
    if (target < static_cast<long>(position))
        detail::ThrowInternalError(L"Нельзя сместить буфера потока на основе BLOB-поля назад!");
    if (static_cast<unsigned long>(target) > size_)
        detail::ThrowInternalError(
            L"Ошибочная величина смещения буфера потока на основе BLOB-поля!");
    // Skipping reads forward through the blob.
    unsigned long left = static_cast<unsigned long>(target) - position;
    while (left > 0) {
        // A blob that ends before its stated size stops the skip, and the position actually
        // reached is returned.
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) break;
        const unsigned long step = std::min<unsigned long>(left, egptr() - gptr());
        gbump(static_cast<int>(step));
        left -= step;
    }
    return pos_type(static_cast<off_type>(Position()));
}

// Turned into a relative move, so an absolute position ahead is accepted here although seekoff
// refuses a non-zero offset from the start.
IBlobStreamBuf::pos_type IBlobStreamBuf::seekpos(pos_type position, std::ios_base::openmode mode) {
    const off_type offset = static_cast<off_type>(position) - static_cast<off_type>(Position());
    return seekoff(offset, std::ios_base::cur, mode);
}

BlobIStream::BlobIStream(IBlob* blob)
    : std::istream(nullptr), buffer_(std::make_unique<IBlobStreamBuf>(blob)) {
    // The base is built before buffer_ exists, hence with a null buffer, which sets badbit;
    // installing the real one clears it.
    rdbuf(buffer_.get());
}

BlobIStream::~BlobIStream() = default;

}  // namespace ovra
