#include "rpc/json_multipart_writer.h"

#include <istream>
#include <ostream>

#include "base/text/encoding.h"

namespace ovra::rpc {

namespace {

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
    for (const std::shared_ptr<IPart>& part : parts_) {
        const std::wstring id = part->GetId();
        out << "\r\n--" << boundary_ << "\r\nContent-Disposition: form-data;name="
            << EncodeString<Encoding::Windows1251>(id.data(), id.size(), ExceptionThrowPolicy{})
            << "\r\nContent-Type: application/octet-stream\r\n\r\n";
        part->WriteToStream(out);
    }
    out << "\r\n--" << boundary_ << "--";
}

}  // namespace ovra::rpc
