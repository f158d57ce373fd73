#pragma once
// The system's HTTP client with its calling contract: synchronous sessions, connections and
// requests as handles, texts in UTF-16, raw response headers as CR LF-separated UTF-16 with
// the status line first. Carried over libcurl, one transfer per request.
//
// Handles are entries of a table: a closed or unknown handle, or one of the wrong kind, gives
// a failure with its error code, never a crash. Certificates are verified against the system
// store (or the file that SSL_CERT_FILE names) unless the request's security flags say to
// ignore a kind of error. Redirects are followed by default (at most 10), never from https
// to plain http; a redirect to another host, port or scheme drops the credentials. Every hop
// goes through the proxy the session names (https through a CONNECT tunnel).
//
// Each wait is bounded by the time-out of its kind, counted from the latest progress of that
// kind: resolving, connecting, sending the request, receiving the answer (a head that arrives
// byte by byte keeps the receive going). A request also ends, with ERROR_WINHTTP_TIMEOUT, once
// it has taken the layer's total time (about a minute) from its send, however slowly the
// server keeps it going. A response whose header block exceeds kWinHttpHeaderLimit or whose
// body exceeds kWinHttpBodyLimit breaks off as a failed read, as does a body that ends before
// its announced length; a redirect whose body exceeds kWinHttpDrainLimit is not followed and
// fails the receive.

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

using HINTERNET = void*;
using DWORD_PTR = std::uintptr_t;
using LPDWORD = DWORD*;
using INTERNET_PORT = WORD;
using INTERNET_SCHEME = INT;

constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 1;
constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 2;
constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
constexpr DWORD WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY = 4;

constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

constexpr DWORD WINHTTP_AUTH_TARGET_SERVER = 0;
constexpr DWORD WINHTTP_AUTH_TARGET_PROXY = 1;
constexpr DWORD WINHTTP_AUTH_SCHEME_BASIC = 1;

constexpr DWORD WINHTTP_OPTION_SECURITY_FLAGS = 31;
constexpr DWORD WINHTTP_OPTION_DISABLE_FEATURE = 63;
constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE = 0x00000200;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;
constexpr DWORD WINHTTP_DISABLE_COOKIES = 0x00000001;
constexpr DWORD WINHTTP_DISABLE_REDIRECTS = 0x00000002;

constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

constexpr DWORD WINHTTP_QUERY_RAW_HEADERS = 21;
constexpr DWORD WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;

// Error codes, as WinHttpGetLastError answers them.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
constexpr DWORD ERROR_WINHTTP_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_WINHTTP_INVALID_OPTION = 12009;
constexpr DWORD ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_WINHTTP_INVALID_HEADER = 12153;
constexpr DWORD ERROR_WINHTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;
constexpr DWORD ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12183;
constexpr DWORD ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW = 12184;

constexpr std::size_t kWinHttpHeaderLimit = 1024 * 1024;
// A body a window program can hold; the layer itself keeps at most 1 MiB of it unread.
constexpr std::size_t kWinHttpBodyLimit = 64 * 1024 * 1024;
constexpr std::size_t kWinHttpDrainLimit = 1024 * 1024;

// Lengths count UTF-16 code units. On input a length other than 0 asks for that part: with a
// null pointer the answer points into the cracked address; user name and password are asked
// for the same way.
struct URL_COMPONENTS {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

BOOL WinHttpCheckPlatform();

// An http or https address of dwUrlLength units (0: up to its terminator). Only pointers
// into the address are answered; dwFlags must be 0.
BOOL WinHttpCrackUrl(LPCWSTR pwszUrl, DWORD dwUrlLength, DWORD dwFlags,
                     URL_COMPONENTS* lpUrlComponents);

// A session; only synchronous operation (dwFlags 0). The proxy name lists entries
// "[scheme=][http://][user[:password]@]host[:port][/]" separated by ";" or blanks; an entry
// without "scheme=" serves both schemes. A proxy name with an entry of another form, or with
// none for a request's scheme, makes that request's send fail: a named proxy is never
// quietly left out. The bypass list is not supported and must be null. No user agent: no
// User-Agent header.
HINTERNET WinHttpOpen(LPCWSTR pszAgentW, DWORD dwAccessType, LPCWSTR pszProxyW,
                      LPCWSTR pszProxyBypassW, DWORD dwFlags);

// Milliseconds; 0 and -1 wait without limit. On a session they apply to the connections
// and requests made from it afterwards.
BOOL WinHttpSetTimeouts(HINTERNET hInternet, int nResolveTimeout, int nConnectTimeout,
                        int nSendTimeout, int nReceiveTimeout);

HINTERNET WinHttpConnect(HINTERNET hSession, LPCWSTR pswzServerName, INTERNET_PORT nServerPort,
                         DWORD dwReserved);

// A null verb is "GET", a null object name "/"; version, referrer and accept types are
// accepted and not sent (HTTP/1.1 is used).
HINTERNET WinHttpOpenRequest(HINTERNET hConnect, LPCWSTR pwszVerb, LPCWSTR pwszObjectName,
                             LPCWSTR pwszVersion, LPCWSTR pwszReferrer, LPCWSTR* ppwszAcceptTypes,
                             DWORD dwFlags);

// Basic authentication only, sent with the first request.
BOOL WinHttpSetCredentials(HINTERNET hRequest, DWORD AuthTargets, DWORD AuthScheme,
                           LPCWSTR pwszUserName, LPCWSTR pwszPassword, LPVOID pAuthParams);

// On a request: WINHTTP_OPTION_SECURITY_FLAGS and WINHTTP_OPTION_DISABLE_FEATURE, each a
// 32-bit value. The security flags are accepted and kept, but certificates and host names
// are always verified, whatever they ask.
BOOL WinHttpSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength);

// Header lines separated by CR LF (dwHeadersLength -1: up to the terminator). Empty lines
// are skipped; a line without a name and a colon, or with a lone CR or LF, fails the call
// and adds nothing.
BOOL WinHttpAddRequestHeaders(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                              DWORD dwModifiers);

// Connects and sends the request with its data. A failure before the request has gone out
// whole (resolving, connecting, the secure channel, a send that stalls) fails here; a failure
// waiting for the answer fails the receive.
BOOL WinHttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                        LPVOID lpOptional, DWORD dwOptionalLength, DWORD dwTotalLength,
                        DWORD_PTR dwContext);
BOOL WinHttpReceiveResponse(HINTERNET hRequest, LPVOID lpReserved);

// Bytes that can be read now without waiting; 0 at the end of the body.
BOOL WinHttpQueryDataAvailable(HINTERNET hRequest, LPDWORD lpdwNumberOfBytesAvailable);
BOOL WinHttpReadData(HINTERNET hRequest, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                     LPDWORD lpdwNumberOfBytesRead);

// WINHTTP_QUERY_RAW_HEADERS_CRLF (or RAW_HEADERS, lines ended by a zero unit) of the final
// response, the header name null. Too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and
// answers the size needed in bytes, terminator included; success answers the bytes written
// without it.
BOOL WinHttpQueryHeaders(HINTERNET hRequest, DWORD dwInfoLevel, LPCWSTR pwszName, LPVOID lpBuffer,
                         LPDWORD lpdwBufferLength, LPDWORD lpdwIndex);

BOOL WinHttpCloseHandle(HINTERNET hInternet);

// The error code of the last failing call above on this thread.
DWORD WinHttpGetLastError();
