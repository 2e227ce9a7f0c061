// The errors of a transfer: a libcurl result code, and a URL that cannot be used.
//
//   throw ovra::communication::CurlError(CURLE_COULDNT_CONNECT);  // code 7, libcurl's text
#pragma once

#include <curl/curl.h>

#include <string>

#include "base/text/exception.h"

namespace ovra::communication {

// ErrorCode() is the libcurl code, ErrorMessage() libcurl's text for it.
class CurlError : public Exception {
public:
    explicit CurlError(CURLcode code);
};

class IncorrectUrlException : public Exception {
    OVRA_EXCEPTION_CLASS(IncorrectUrlException, Exception)
};

}  // namespace ovra::communication
