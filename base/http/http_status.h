// ovra::HttpStatus, the outcome of an HTTP exchange: compact values for the common response
// codes, the code itself for the rarer ones, and transport outcomes without a code. The
// communication library converts between values, codes and status lines.
//
//   bool Missing(ovra::HttpStatus status) { return status == ovra::HttpStatus::NotFound; }
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/process/program_exit_step.h"

namespace ovra {

enum class HttpStatus : int32_t {
    Ok = 0,
    InitFailed = 1,
    BadUrl = 2,
    ConnectFailed = 3,
    Reserved4 = 4,
    SendFailed = 5,
    UnknownCode = 6,
    ReceiveFailed = 7,
    Aborted = 8,
    NotModified = 9,
    BadRequest = 10,
    Unauthorized = 11,
    Forbidden = 12,
    NotFound = 13,
    MethodNotAllowed = 14,
    NotAcceptable = 15,
    ProxyAuthenticationRequired = 16,
    RequestTimeout = 17,
    Conflict = 18,
    Gone = 19,
    LengthRequired = 20,
    PreconditionFailed = 21,
    PayloadTooLarge = 22,
    UriTooLong = 23,
    UnsupportedMediaType = 24,
    RetryWith = 25,
    InternalServerError = 26,
    NotImplemented = 27,
    BadGateway = 28,
    ServiceUnavailable = 29,
    GatewayTimeout = 30,
    HttpVersionNotSupported = 31,
    Reserved32 = 32,
    Timeout = 33,
    PartialFile = 34,
    TooManyRedirects = 35,
    RedirectRefused = 36,
    TransportError = 37,
    // Every other supported code is its own value.
    Created = 201,
    Accepted = 202,
    NonAuthoritativeInformation = 203,
    NoContent = 204,
    ResetContent = 205,
    PartialContent = 206,
    MultiStatus = 207,
    AlreadyReported = 208,
    ImUsed = 226,
    MultipleChoices = 300,
    MovedPermanently = 301,
    Found = 302,
    SeeOther = 303,
    UseProxy = 305,
    TemporaryRedirect = 307,
    PermanentRedirect = 308,
    PaymentRequired = 402,
    RangeNotSatisfiable = 416,
    ExpectationFailed = 417,
    ImATeapot = 418,
    MisdirectedRequest = 421,
    UnprocessableEntity = 422,
    Locked = 423,
    FailedDependency = 424,
    UnorderedCollection = 425,
    UpgradeRequired = 426,
    PreconditionRequired = 428,
    TooManyRequests = 429,
    RequestHeaderFieldsTooLarge = 431,
    LoginTimeOut = 440,
    NoResponse = 444,
    BlockedByParentalControls = 450,
    Redirect451 = 451,
    SslCertificateError = 495,
    SslCertificateRequired = 496,
    HttpRequestSentToHttpsPort = 497,
    InvalidToken = 498,
    ClientClosedRequest = 499,
    VariantAlsoNegotiates = 506,
    InsufficientStorage = 507,
    LoopDetected = 508,
    BandwidthLimitExceeded = 509,
    NotExtended = 510,
    NetworkAuthenticationRequired = 511,
    SiteIsFrozen = 530,
    NetworkReadTimeout = 598,
    NetworkConnectTimeout = 599,
};

// Writes the status's integer value in decimal, as for an int: 13 for NotFound, 201 for
// Created.
std::ostream& operator<<(std::ostream& out, HttpStatus status);

}  // namespace ovra
