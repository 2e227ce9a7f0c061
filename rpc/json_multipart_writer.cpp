#include "rpc/json_multipart_writer.h"

#include <istream>
#include <ostream>
#include <streambuf>

#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "rpc/multipart_body.h"

namespace ovra::rpc {

namespace {

// Passes bytes on to the target until one completes the delimiter: that byte and all after
// it are refused, which ends the copy of a part.
class DelimiterGuard : public std::streambuf {
public:
    DelimiterGuard(std::streambuf& target, detail::DelimiterMatcher& delimiter)
        : target_(target), delimiter_(delimiter) {}

    bool Found() const { return found_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (found_) return 0;
        std::streamsize clean = 0;
        while (clean < count && !delimiter_.Feed(bytes[clean])) ++clean;
        found_ = clean < count;
        return clean == 0 ? 0 : target_.sputn(bytes, clean);
    }

private:
    std::streambuf& target_;
    detail::DelimiterMatcher& delimiter_;
    bool found_ = false;
};

// The boundary's bytes as text for a message (every byte has a letter in Windows-1251).
std::wstring BoundaryText(const std::string& boundary) {
    return DecodeString<Encoding::Windows1251>(boundary.data(), boundary.size(),
                                               ExceptionThrowPolicy{});
}

// Copies what `in` holds from its position on; a copy of nothing sets failbit on `out`,
// which is no failure of the body.
void CopyAll(std::istream& in, std::ostream& out) {
    const bool wasGood = out.good();
    if (in.rdbuf()->sgetc() != std::char_traits<char>::eof()) out << in.rdbuf();
    if (wasGood && out.fail() && !out.bad()) out.clear();
}

}  // namespace

JsonMultipartObjectWriter::StreamPart::StreamPart(const std::wstring& id, std::istream& data)
    : id_(id) {
    data.clear();
    data.seekg(0, std::ios::beg);
    CopyAll(data, data_);
}

void JsonMultipartObjectWriter::StreamPart::WriteToStream(std::ostream& out) {
    data_.clear();
    data_.seekg(0, std::ios::beg);
    CopyAll(data_, out);
}

void JsonMultipartObjectWriter::FilePart::WriteToStream(std::ostream& out) {
    const std::shared_ptr<std::istream>& data = file_.Stream();
    if (!data) return;
    data->clear();
    data->seekg(0, std::ios::beg);
    CopyAll(*data, out);
}

JsonMultipartObjectWriter::JsonMultipartObjectWriter(std::ostream& out, Encoding::Type encoding)
    : JsonObjectWriter(out, encoding) {}

JsonMultipartObjectWriter::~JsonMultipartObjectWriter() = default;

void JsonMultipartObjectWriter::SetBoundary(const std::string& boundary) {
    boundary_ = boundary;
    delimiter_ = std::make_unique<detail::DelimiterMatcher>("--" + boundary);
}

// Only a text can hold the delimiter in the JSON: its syntax never writes "--". The
// boundary's characters (RFC 2046) are ASCII ones that JSON writes unescaped, and every
// other character stands in the text as bytes no ASCII character matches.
void JsonMultipartObjectWriter::CheckText(const StringView& text) {
    if (!delimiter_) return;
    delimiter_->Reset();
    for (const wchar_t c : text) {
        if (c < 0 || c >= 0x80) {
            delimiter_->Reset();
        } else if (delimiter_->Feed(static_cast<char>(c))) {
            throw Exception(-1, Format(L"Текст JSON части multipart сообщения содержит "
                                       L"разделитель частей \"--%1%\": \"%2%\"",
                                       BoundaryText(boundary_), text));
        }
    }
}

void JsonMultipartObjectWriter::WriteElem(const StringView& value) {
    CheckText(value);
    JsonObjectWriter::WriteElem(value);
}

void JsonMultipartObjectWriter::WriteElemAsIs(const StringView& value) {
    CheckText(value);
    JsonObjectWriter::WriteElemAsIs(value);
}

void JsonMultipartObjectWriter::BeginWriteObjectElem(const StringView& name) {
    CheckText(name);
    JsonObjectWriter::BeginWriteObjectElem(name);
}

std::wstring JsonMultipartObjectWriter::NextId() const {
    return std::to_wstring(parts_.size() + 1);
}

void JsonMultipartObjectWriter::WriteReference(const std::wstring& id) {
    BeginWriteObject();
    BeginWriteObjectElem(L"href");
    WriteElem(StringView(id));
    EndWriteObjectElem(L"href");
    EndWriteObject();
}

void JsonMultipartObjectWriter::WriteElem(const std::istream& value) {
    const std::wstring id = NextId();
    // The interface passes the stream as const; reading it is the point of the call.
    parts_.push_back(std::make_shared<StreamPart>(id, const_cast<std::istream&>(value)));
    WriteReference(id);
}

void JsonMultipartObjectWriter::WriteElem(const RpcFile& value) {
    const std::wstring id = NextId();
    parts_.push_back(std::make_shared<FilePart>(id, value));
    BeginWriteObject();
    const auto member = [this](const wchar_t* name, const std::wstring& text) {
        BeginWriteObjectElem(name);
        WriteElem(StringView(text));
        EndWriteObjectElem(name);
    };
    if (!value.Name().empty()) member(L"ИмяФайла", value.Name());
    if (!value.Id().empty()) member(L"Ид", value.Id());
    BeginWriteObjectElem(L"Данные");
    WriteReference(id);
    EndWriteObjectElem(L"Данные");
    EndWriteObject();
}

void JsonMultipartObjectWriter::DiscardBuffer() {
    JsonObjectWriter::DiscardBuffer();
    parts_.clear();
}

void JsonMultipartObjectWriter::WriteParts() {
    std::ostream& out = StreamWithEncoding::stream;
    detail::DelimiterMatcher delimiter("--" + boundary_);
    for (const std::shared_ptr<IPart>& part : parts_) {
        const std::wstring id = part->GetId();
        out << "\r\n--" << boundary_ << "\r\nContent-Disposition: form-data;name="
            << EncodeString<Encoding::Windows1251>(id.data(), id.size(), ExceptionThrowPolicy{})
            << "\r\nContent-Type: application/octet-stream\r\n\r\n";
        // The bytes go through the guard: a part that holds the delimiter would end early
        // for the reader, and the rest of the body would not read.
        delimiter.Reset();
        DelimiterGuard guard(*out.rdbuf(), delimiter);
        std::ostream guarded(&guard);
        part->WriteToStream(guarded);
        if (!guard.Found()) continue;
        std::wstring named = L"\"" + id + L"\"";
        if (const auto* file = dynamic_cast<const FilePart*>(part.get());
            file && !file->File().Name().empty())
            named += L" (файл \"" + file->File().Name() + L"\")";
        throw Exception(-1, Format(L"Данные части %1% multipart сообщения содержат разделитель "
                                   L"частей \"--%2%\"",
                                   named, BoundaryText(boundary_)));
    }
    out << "\r\n--" << boundary_ << "--";
}

}  // namespace ovra::rpc
