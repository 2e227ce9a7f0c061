// Streaming JSON reading on any text, in all four forms: wide text and bytes, each to a
// handler and to a dynamic value. Reading fails only with the library's errors; the events
// come balanced (every container ends, with the count of the members and elements it
// announced, never deeper than 512), a handler that stops the reading ends it with an
// error, and text that is valid UTF-8 reads alike as wide text, as UTF-8 bytes and, for
// ASCII, as Windows-1251 bytes. A dynamic value is read exactly when a handler's reading
// succeeds, but for integers of 2^63 and above, which it refuses.
//
// Input: one byte, the number of events after which the stopping handler stops, then the
// text in UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/values/any_value.h"
#include "fuzz/fuzz_support.h"
#include "rpc/json_sax.h"

namespace {

using namespace ovra;

// Checks that containers nest and end with the counts of what they held.
class BalanceHandler : public rpc::AbstractJsonSAXContentHandler {
public:
    explicit BalanceHandler(int stopAfter = -1) : stopAfter_(stopAfter) {}

    bool Null() override { return Value(); }
    bool Bool(bool) override { return Value(); }
    bool Int64(int64_t) override { return Value(); }
    bool Double(double) override { return Value(); }
    bool String(StringView) override { return Value(); }
    bool StartObject() override { return Open(true); }
    bool Key(StringView) override {
        OVRA_FUZZ_CHECK(!open_.empty() && open_.back().object && !expectValue_);
        expectValue_ = true;
        return Event();
    }
    bool EndObject(uint32_t count) override { return Close(true, count); }
    bool StartArray() override { return Open(false); }
    bool EndArray(uint32_t count) override { return Close(false, count); }

    bool Complete() const { return open_.empty() && values_ == 1; }
    bool Stopped() const { return stopped_; }

private:
    struct Container {
        bool object;
        uint32_t count;
    };

    bool Event() {
        if (stopAfter_ < 0 || events_++ < stopAfter_) return true;
        stopped_ = true;
        return false;
    }

    // A scalar or a whole container has been read where a value stands.
    void Counted() {
        if (open_.empty()) {
            ++values_;
            return;
        }
        if (open_.back().object) {
            OVRA_FUZZ_CHECK(expectValue_);
            expectValue_ = false;
        }
        ++open_.back().count;
    }
    bool Value() {
        Counted();
        return Event();
    }
    bool Open(bool object) {
        OVRA_FUZZ_CHECK(open_.empty() || !open_.back().object || expectValue_);
        if (!open_.empty() && open_.back().object) expectValue_ = false;
        open_.push_back({object, 0});
        OVRA_FUZZ_CHECK(open_.size() <= 512);
        return Event();
    }
    bool Close(bool object, uint32_t count) {
        OVRA_FUZZ_CHECK(!open_.empty() && open_.back().object == object && !expectValue_);
        OVRA_FUZZ_CHECK(open_.back().count == count);
        const bool nested = open_.size() > 1;
        open_.pop_back();
        if (nested) {
            ++open_.back().count;
        } else {
            ++values_;
        }
        return Event();
    }

    std::vector<Container> open_;
    bool expectValue_ = false;
    int values_ = 0;
    int stopAfter_;
    int events_ = 0;
    bool stopped_ = false;
};

bool ValidUtf8(const std::string& bytes) {
    const std::wstring text = fuzz::Wide(bytes);
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy()) == bytes;
}

// The value read, or nothing when reading failed; whether the failure was the refusal of an
// integer of 2^63 and above, which a handler takes as its 64 bits and a value cannot hold.
struct Reading {
    std::optional<AnyValue> value;
    bool beyondSigned = false;
};

template <class Read>
Reading Value(Read&& read) {
    Reading reading;
    try {
        reading.value = read();
    } catch (const Exception& e) {
        reading.beyondSigned =
            e.ErrorMessage().find(L"Не удалось разобрать значение целочисленного литерала") !=
            std::wstring::npos;
    }
    return reading;
}

// A value is read exactly when a handler's reading succeeds, but for the refused integers.
bool Agree(bool handlerRead, const Reading& reading) {
    return reading.value ? handlerRead : !handlerRead || reading.beyondSigned;
}

template <class Read>
bool Balanced(Read&& read) {
    BalanceHandler handler;
    try {
        read(handler);
    } catch (const Exception&) {
        return false;
    }
    OVRA_FUZZ_CHECK(handler.Complete());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int stopAfter = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Both forms end at the first NUL.
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::wstring text = fuzz::Wide(bytes);
    const BinaryStringView view(bytes.data(), bytes.size());

    const bool wideRead = Balanced([&](auto& h) { rpc::JsonSAXParse(StringView(text), h); });
    const bool utf8Read = Balanced([&](auto& h) { rpc::JsonSAXParse(view, Encoding::UTF8, h); });
    const bool cp1251Read =
        Balanced([&](auto& h) { rpc::JsonSAXParse(view, Encoding::Windows1251, h); });
    const auto wide = Value([&] { return rpc::JsonSAXParse(StringView(text)); });
    const auto utf8 = Value([&] { return rpc::JsonSAXParse(view, Encoding::UTF8); });
    const auto cp1251 = Value([&] { return rpc::JsonSAXParse(view, Encoding::Windows1251); });
    OVRA_FUZZ_CHECK(Agree(wideRead, wide));
    OVRA_FUZZ_CHECK(Agree(utf8Read, utf8));
    OVRA_FUZZ_CHECK(Agree(cp1251Read, cp1251));

    if (ValidUtf8(bytes)) {
        OVRA_FUZZ_CHECK(wide.value.has_value() == utf8.value.has_value());
        if (wide.value) OVRA_FUZZ_CHECK(*wide.value == *utf8.value);
        bool ascii = true;
        for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            OVRA_FUZZ_CHECK(wide.value.has_value() == cp1251.value.has_value());
            if (wide.value) OVRA_FUZZ_CHECK(*wide.value == *cp1251.value);
        }
    }

    if (wideRead) {
        BalanceHandler stopping(stopAfter);
        bool stopped = false;
        try {
            rpc::JsonSAXParse(StringView(text), stopping);
        } catch (const Exception&) {
            stopped = true;
        }
        OVRA_FUZZ_CHECK(stopped == stopping.Stopped());
    }
    return 0;
}
