#pragma once
// One complete HTTP or HTTPS exchange through WinHTTP, synchronously on the calling
// user-interface thread. Failures are reported only as a fixed text in `statusText`; after a
// complete exchange it holds the response's status code and reason phrase.
//
// Reference parameters are passed by address; a null address means the parameter is
// omitted and the routine works on an empty variable of its own. Omitted value parameters
// read as 0 or false, except combineCookies, defaultHeaders and normalizeNames (true).

#include <cstdint>

#include "platform/text/Text.h"

namespace web {

// methodIndex: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; any
// other value GET. timeoutSeconds below 1 means 30 seconds for each of the four time-outs.
// sendCookies and receivedCookies are read and written (Set-Cookie values are appended to
// receivedCookies; both take the merged cookies when they are merged); location keeps its
// value unless the response carries a Location line; sendBytes, when not empty, is sent
// instead of sendText. Answers the body as text, converted from the character set an HTML
// page declares in its first 1024 bytes; empty when the response headers were not read.
// Pending window messages are processed once per response-header line and several times
// before it returns, so handlers of the main window may run inside a call.
text::Text HttpRequest(const text::Text& url, std::int32_t methodIndex = 0,
                       const text::Text* sendText = nullptr, text::Text* sendCookies = nullptr,
                       text::Text* receivedCookies = nullptr,
                       const text::Text* extraHeaders = nullptr,
                       text::Text* responseHeaders = nullptr, bool forbidRedirects = false,
                       const text::Text* serverUser = nullptr,
                       const text::Text* serverPassword = nullptr,
                       const text::Text* proxy = nullptr, const text::Text* proxyUser = nullptr,
                       const text::Text* proxyPassword = nullptr, std::int32_t timeoutSeconds = 0,
                       text::Text* location = nullptr, text::Text* statusText = nullptr,
                       text::Bytes* responseBody = nullptr, bool combineCookies = true,
                       bool defaultHeaders = true, const text::Bytes* sendBytes = nullptr,
                       bool normalizeNames = true);

}  // namespace web
