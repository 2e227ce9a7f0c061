/*
 * Builds and moves requests and gives them a body. Each kind of body is wrapped in a data source
 * and kept in the one dataSource member, so a later body replaces an earlier one.
 */
#include "communication/async_http/request.h"

#include <sstream>
#include <utility>

#include "base/text/error_log.h"

namespace ovra::communication::async_http {

Request::Request() = default;
// The address is copied from the member, since the parameter of the same name has been moved from;
// this needs url declared before serviceAddress.
Request::Request(std::wstring url) : url(std::move(url)), serviceAddress(this->url) {}
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&&) noexcept = default;
Request::~Request() = default;

const Settings& Request::GetSettingsRef() const {
    if (!settings) ovra::detail::ThrowInternalError(L"async_http::Request: settings not set");
    return *settings;
}

void Request::SetStream(std::unique_ptr<std::istream> stream) {
    std::unique_ptr<IDataSource> source;
    if (stream) source = std::make_unique<StreamDataSource>(std::move(stream));
    // A null stream leaves source empty, so the swap removes the body; the previous source is
    // destroyed on return.
    std::swap(dataSource, source);
}

void Request::SetExternalStream(std::istream& stream) {
    SetDataSource(std::make_unique<StreamDataSource>(stream));
}

void Request::SetData(ArrayView<char> data) {
    auto stream = std::make_unique<std::stringstream>();
    stream->write(data.data(), static_cast<std::streamsize>(data.size()));
    SetStream(std::move(stream));
}

void Request::SetBodyData(BodyData body) {
    SetDataSource(std::make_unique<BodyDataSource>(std::move(body)));
}

void Request::SetDataSource(std::unique_ptr<IDataSource> source) { std::swap(dataSource, source); }

}  // namespace ovra::communication::async_http
