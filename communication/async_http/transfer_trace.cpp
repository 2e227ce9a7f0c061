/*
 * Collects libcurl debug events while a transfer runs and turns them into a single log record at
 * its end. OnDebug stores raw bytes, sizes and times in shared buffers, and does nothing until
 * Restart has enabled the trace; Log then decodes and masks the events through EntryText and
 * AppendHeaders. Restart also drops the private header set, so SetPrivateHeaders has to come after
 * it and before Log. Exceptions while collecting or logging are swallowed: at worst trace data is
 * lost and the transfer goes on.
 */
#include "communication/async_http/transfer_trace.h"

#include "base/http/session.h"
#include "base/log/log_record.h"
#include "base/text/encoding.h"
#include "base/text/private_data_masking.h"
#include "base/text/session_id.h"
#include "communication/async_http/logging_policy.h"

namespace ovra::communication {
namespace {

constexpr wchar_t kHidden[] = L"***value hidden***";

// Pure ASCII is widened byte by byte; a single byte of 0x80 or above sends the whole event through
// the UTF-8 decoder, with U+FFFD as the replacement character. Trailing CR and LF go, so "Host:
// a\r\n" becomes "Host: a" and the elapsed time can follow on the same line.
std::wstring EventText(const char* data, std::size_t size) {
    bool ascii = true;
    for (std::size_t i = 0; i < size; ++i)
        ascii = ascii && static_cast<unsigned char>(data[i]) < 0x80;
    std::wstring text = ascii
                            ? std::wstring(data, data + size)
                            : DecodeString<Encoding::UTF8>(
                                  data, size, ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
}

// An FTP login sends its password as a command line of its own: "PASS <password>".
bool IsPasswordCommand(const std::wstring& line) {
    // A fifth character, if present, must be a space: "pass x" and a bare "PASS" match, "PASSIVE"
    // does not.
    if (line.size() < 4 || (line.size() > 4 && line[4] != L' ')) return false;
    return StringView(line.data(), 4).iequals(StringView(L"PASS"));
}

std::wstring BodyText(const wchar_t* title, uint64_t size) {
    return std::wstring(title) + std::to_wstring(size) + L" байт";
}

}  // namespace

std::wstring MaskedHeaderValue(StringView name, StringView value,
                               const PrivateHeaderSet* privateHeaders) {
    // Cookies carry credentials of every kind, not only session ids.
    if (name.iequals(StringView(L"Cookie"))) return kHidden;
    try {
        std::wstring shown;
        HideHeaderIfPrivate(StlContainerAllocator<std::wstring>(shown), name, value,
                            privateHeaders);
        return shown;
    } catch (...) {
        // When masking itself fails, the whole value is hidden, since the text built so far could
        // show a secret.
        return kHidden;
    }
}

void TransferTrace::Restart() {
    start = log::LogTimestamp::Now();
    entries.clear();
    eventBytes.clear();
    privateHeaders = nullptr;
    pendingResponseBytes = 0;
    responseChunks = 0;
    enabled = true;
}

void TransferTrace::AppendHeaders(std::wstring& text, const std::wstring& block) const {
    std::size_t position = 0;
    while (position < block.size()) {
        const auto lineFeed = block.find(L'\n', position);
        const std::size_t end = lineFeed == std::wstring::npos ? block.size() : lineFeed;
        // URLs in request lines (absolute through a proxy) and in headers such as Location
        // or Referer lose their user information before anything else is looked at.
        const std::wstring line = HideUrlSecretsInText(block.substr(position, end - position));
        // Log or the title has already put one tab in front, so this makes two; the separator
        // below gives later lines of the block the same indent.
        text += L'\t';
        const auto colon = line.find(L':');
        if (IsPasswordCommand(line)) {
            text += L"PASS ";
            text += kHidden;
        } else if (colon == std::wstring::npos) {
            text += line;
        } else {
            const StringView name = StringView(line.data(), colon).trimmed();
            const StringView value =
                StringView(line.data() + colon + 1, line.size() - colon - 1).trimmed();
            text += name.to_string();
            text += L": ";
            text += MaskedHeaderValue(name, value, privateHeaders);
        }
        if (lineFeed == std::wstring::npos || lineFeed + 1 >= block.size()) break;
        text += L"\n\t";
        position = lineFeed + 1;
    }
}

void TransferTrace::OnDebug(curl_infotype type, const char* data, std::size_t size) noexcept {
    if (!enabled) return;
    try {
        Entry entry;
        entry.type = type;
        switch (type) {
            case CURLINFO_TEXT:
            case CURLINFO_HEADER_IN:
            case CURLINFO_HEADER_OUT:
                // The bytes summed so far become an entry ahead of the message, which keeps the
                // two in order. Headers do not trigger this.
                if (type == CURLINFO_TEXT) FlushResponseBytes();
                // A plain transfer's messages and headers take about a kilobyte.
                if (eventBytes.empty()) eventBytes.reserve(2048);
                // An offset, not a pointer, because a growing buffer may move. The entry is pushed
                // only after the append, so a failed append leaves no entry that refers to missing
                // bytes.
                entry.offset = eventBytes.size();
                entry.size = size;
                eventBytes.append(data, size);
                break;
            case CURLINFO_DATA_IN:
                // Nine chunks get entries of their own; from the tenth on only the sum grows, so a
                // large body does not flood the list. With 25 chunks of 1000 bytes, nine entries
                // show 1000 each and 16000 bytes wait for FlushResponseBytes. A flush does not
                // reset the counter, so later chunks are summed too.
                if (++responseChunks >= 10) {
                    pendingResponseBytes += size;
                    return;
                }
                entry.size = size;
                break;
            case CURLINFO_DATA_OUT:
                entry.size = size;
                break;
            // Other types, such as TLS data, keep just their type and time; their bytes are not
            // stored.
            default:
                break;
        }
        entry.time = log::LogTimestamp::Now();
        // A plain transfer makes about a dozen events: one allocation holds them.
        if (entries.empty()) entries.reserve(16);
        entries.push_back(std::move(entry));
    } catch (...) {
        // A lost trace event must never fail the transfer.
    }
}

// The entry carries the time of the flush, not of the last chunk's arrival. The sum is zeroed only
// after the push, so it survives a failed allocation.
void TransferTrace::FlushResponseBytes() {
    if (pendingResponseBytes == 0) return;
    Entry entry;
    entry.type = CURLINFO_DATA_IN;
    entry.size = pendingResponseBytes;
    entry.summed = true;
    entry.time = log::LogTimestamp::Now();
    entries.push_back(std::move(entry));
    pendingResponseBytes = 0;
}

std::wstring TransferTrace::EntryText(const Entry& entry, int previousType) const {
    switch (entry.type) {
        case CURLINFO_TEXT:
            return HideUrlSecretsInText(EventText(eventBytes.data() + entry.offset, entry.size));
        case CURLINFO_HEADER_IN:
        case CURLINFO_HEADER_OUT: {
            std::wstring text;
            text.reserve(200);
            // Header lines may come as separate events, so the title appears only where the type
            // changes: one request block followed by two response events gives two titles, not
            // three.
            if (entry.type != previousType) {
                text = entry.type == CURLINFO_HEADER_IN ? L"Заголовки ответа:\n\t"
                                                        : L"Заголовки запроса:\n\t";
            }
            AppendHeaders(text, EventText(eventBytes.data() + entry.offset, entry.size));
            return text;
        }
        case CURLINFO_DATA_IN:
            return BodyText(L"Тело ответа: ", entry.size);
        case CURLINFO_DATA_OUT:
            return BodyText(L"Тело запроса: ", entry.size);
        default:
            return std::wstring();
    }
}

void TransferTrace::Log(CURL* easy, HttpStatus status) noexcept {
    if (!enabled) return;
    try {
        // Chunks summed since the last libcurl message have no entry yet; without this the end of
        // a long body would be absent from the record.
        FlushResponseBytes();
    } catch (...) {
        return;
    }
    enabled = false;
    try {
        const log::LogTimestamp now = log::LogTimestamp::Now();
        const long elapsed = static_cast<long>((now.time - start.time).TotalMilliseconds());
        const int64_t ticks = static_cast<int64_t>(now.tick - start.tick);
        const logging::LogLevel level = CurrentLoggingPolicy().GetLogLevel(elapsed, status);
        // The level depends on the duration and the status, both known only now. An empty record
        // ends the work here, before any event is decoded or masked.
        log::LogRecord record = log::LogRecord::Create(level, start, StringView());
        if (!record) return;

        std::wstring text;
        text.reserve(4096);
        text += L"[http]\n";
        DateTime previous = start.time;
        // The header titles follow the types of the events shown, as they came.
        int previousType = CURLINFO_END;
        for (const Entry& entry : entries) {
            std::wstring entryText;
            try {
                entryText = EntryText(entry, previousType);
            } catch (...) {
                // The event is lost; the others are still shown.
                continue;
            }
            // A summed entry stands for chunks that came earlier, so it does not count as the
            // event before the next header.
            if (!entry.summed) previousType = entry.type;
            text += L'\t';
            text += entryText;
            text += L'[';
            text += std::to_wstring(
                static_cast<uint64_t>((entry.time.time - previous).TotalMicroseconds()));
            text += L" мкс.]\n";
            // Each entry shows the time since the previous one shown, the first since Restart. A
            // skipped event does not get here, so its time falls to the next entry.
            previous = entry.time.time;
        }
        // Runs once over the joined text, after the last entry, because anything appended later
        // would escape it; the timing lines below hold only fixed names and numbers.
        if (const wchar_t* sid = Session::Get(0)) InPlaceHashAllSidsSecretParts(text, sid);
        text += L"curl_easy_getinfo\n";
        const struct {
            const wchar_t* name;
            CURLINFO info;
        } timers[] = {
            {L"CURLINFO_TOTAL_TIME", CURLINFO_TOTAL_TIME},
            {L"CURLINFO_NAMELOOKUP_TIME", CURLINFO_NAMELOOKUP_TIME},
            {L"CURLINFO_CONNECT_TIME", CURLINFO_CONNECT_TIME},
            {L"CURLINFO_APPCONNECT_TIME", CURLINFO_APPCONNECT_TIME},
            {L"CURLINFO_PRETRANSFER_TIME", CURLINFO_PRETRANSFER_TIME},
            {L"CURLINFO_STARTTRANSFER_TIME", CURLINFO_STARTTRANSFER_TIME},
            {L"CURLINFO_REDIRECT_TIME", CURLINFO_REDIRECT_TIME},
        };
        bool first = true;
        for (const auto& timer : timers) {
            double seconds = 0;
            // A timer libcurl cannot give stays at the largest 64-bit value, 18446744073709551615,
            // which sets it apart from a real zero. A reading of 0.25 seconds becomes 250000.
            uint64_t microseconds = ~uint64_t{0};
            if (curl_easy_getinfo(easy, timer.info, &seconds) == CURLE_OK) {
                microseconds = static_cast<uint64_t>(seconds * 1000 * 1000);
            }
            if (!first) text += L'\n';
            first = false;
            text += L'\t';
            text += timer.name;
            text += L' ';
            text += std::to_wstring(microseconds);
            text += L" мкс";
        }
        record.SetMessage(text);
        record.SetLogRecordType(27);
        record.SetExecPeriod(log::LogDuration{elapsed, ticks});
        log::Submit(std::move(record));
    } catch (...) {
        // The trace is a diagnostic: losing it must not disturb the response.
    }
}

int TransferTrace::DebugCallback(CURL*, curl_infotype type, char* data, std::size_t size,
                                 void* trace) {
    // libcurl takes a plain function pointer, so the object comes back through the user pointer; a
    // null one is ignored. libcurl expects the callback to return 0.
    if (trace) static_cast<TransferTrace*>(trace)->OnDebug(type, data, size);
    return 0;
}

}  // namespace ovra::communication
