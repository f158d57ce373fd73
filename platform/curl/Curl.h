#pragma once
// What every libcurl transfer of ours shares, so that the frame's HTTP read, the WinHTTP layer
// and the download engine keep one copy of each rule:
//   - owners for curl's handles and the one trust policy (VerifyPeers);
//   - Start: libcurl started once for the process, before any handle is made;
//   - Prepare: the options every hop of ours sets (http and https only, no signals, curl's
//     own redirect following off, peers verified, a proxy's CONNECT answer kept out of the
//     header callback);
//   - RedirectAllowed, kMaxRedirects, ResolveLocation and RedirectOf: the one redirect rule,
//     applied by the caller to each hop it follows itself; ReadAddress: a first address read
//     as a redirect's is;
//   - OriginOf and SameOrigin: what decides whether credentials and cookies may follow a hop;
//   - Classify: one reading of a finished transfer's CURLcode; EndedAtHeadLimit: the one
//     reading of libcurl's own limits on a response head;
//   - ResponseHead: a reader of the header callback's lines that tells the final head from
//     interim 1xx answers and from the trailers after a chunked body;
//   - ParseProxy: the proxy texts the system accepts, credentials included.

#include <curl/curl.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/HandleOwners.h"

namespace curl {

using Easy = OwnedHandle<CURL, curl_easy_cleanup>;
using Multi = OwnedHandle<CURLM, curl_multi_cleanup>;
using List = OwnedHandle<curl_slist, curl_slist_free_all>;
using Url = OwnedHandle<CURLU, curl_url_cleanup>;
using Chars = OwnedHandle<char, curl_free>;

// Certificates and host names are always verified. The trust store is the system's, or the
// bundle that SSL_CERT_FILE names where it is set (tests and the demo trust their own
// authority that way); curl does not read that variable itself in every build.
inline void VerifyPeers(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
}

// Starts libcurl once for the whole process; safe to call from any thread, any number of
// times. Every client calls it before it makes its first handle.
void Start();

// The options every hop sets on a fresh or reset easy handle: http and https only, no
// signals, curl's own redirect following off (the caller follows hops by RedirectAllowed),
// peers verified, and a proxy's answer to CONNECT kept out of the header callback, so that
// it never passes for the server's answer.
void Prepare(CURL* easy);

// Hops a client follows at most for one request.
constexpr int kMaxRedirects = 10;

// The scheme of an address in small letters, or empty when it has none.
std::string SchemeOf(std::string_view url);

// A hop may lead to http or https only, and never from https down to plain http.
bool RedirectAllowed(std::string_view fromUrl, std::string_view toUrl);

// The absolute address a Location value leads to from `base`, without its fragment; empty
// when either cannot be read. Blanks and bytes outside ASCII are percent-encoded (UTF-8).
std::string ResolveLocation(const std::string& base, const std::string& location);

// An absolute address read as a Location is read, so that one address gives one request
// however it arrives; empty when it cannot be read (a control character, no scheme).
std::string ReadAddress(const std::string& address);

// "scheme|host|port|" of an address, lower case, the default port filled in; empty when the
// address cannot be read. Two addresses share an origin when these are equal and not empty.
std::string OriginOf(const std::string& url);
bool SameOrigin(const std::string& a, const std::string& b);

// What a finished transfer's result means to a client.
enum class Outcome {
  Done,             // CURLE_OK
  CannotResolve,    // the name of the server or the proxy is unknown
  CannotConnect,    // no connection to the server or the proxy
  TimedOut,         // a time-out of curl's own ran out
  Tls,              // the secure channel failed or the peer's certificate was refused
  RedirectRefused,  // too many hops, or a hop to a scheme we do not follow
  BadAddress,       // the address is malformed
  BadResponse,      // the answer breaks the protocol
  CutShort,         // the body ended before its announced length, or the peer sent nothing
  Refused,          // a callback of the client's own ended the transfer (a limit, a stop)
  NoResources,      // out of memory
  ConnectionLost,   // any other failure once the exchange was under way
};
Outcome Classify(CURLcode code);

// Whether a transfer ended at libcurl's own limits on a response head, which it reports as a
// receive error naming the head's size (300 KiB for the whole head) or as running out of memory
// (100 KiB for one line). `message` is the transfer's error buffer; `readingHead`, whether the
// final head had not ended when the transfer did.
bool EndedAtHeadLimit(CURLcode code, const char* message, bool readingHead);

// Reads the lines curl's header callback hands over, one call per line with its line end.
// A head begins with "HTTP/" and ends with an empty line. An interim head (1xx) is forgotten
// when it ends; lines that come after the final head (the trailers of a chunked body) are
// reported as such and change nothing. A proxy's CONNECT answer never reaches the reader as
// long as the handle was set up by Prepare.
class ResponseHead {
 public:
  enum class Line {
    Part,     // a line of the head being read
    Interim,  // the end of an interim head: the next head follows
    Final,    // the end of the final head
    Trailer,  // a line after the final head
    TooLong,  // the head would grow beyond the limit; the caller ends the transfer
  };
  explicit ResponseHead(std::size_t limit = 1024 * 1024) : limit_(limit) {}

  Line Feed(std::string_view line);
  // The status of the head being read or of the final head; 0 before a status line.
  long Status() const { return status_; }
  bool Complete() const { return complete_; }
  // The head as it came, each line ended by CR LF, the empty line included once complete.
  const std::string& Text() const { return text_; }
  // The value of the first field of that name (ASCII case ignored), trimmed; empty if none.
  // A field's name starts its line and the colon follows it at once; a line that starts with
  // a blank continues the field before it (joined on with one blank), never one of its own.
  std::string Value(std::string_view name) const;
  // The values of every field of that name, trimmed, in the order they came.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  std::size_t limit_;
  std::string text_;
  long status_ = 0;
  bool complete_ = false;
};

bool IsRedirectStatus(long status);

// A header value or a piece of one without the blanks around it (and a line end after it).
std::string_view Trimmed(std::string_view text);

// Where the final head of the request for `from` leads. The caller counts the hops it follows
// against kMaxRedirects and decides what a redirect it does not follow means to it.
struct Redirect {
  enum class Kind {
    None,        // no redirect status: the head is the answer
    Follow,      // to `url`
    NoLocation,  // a redirect status without a Location that can be read
    Refused,     // a Location that RedirectAllowed refuses
  };
  Kind kind = Kind::None;
  std::string url;
};
Redirect RedirectOf(const std::string& from, const ResponseHead& head);

// A proxy for one scheme, taken from a text of entries "[scheme=][http://][user[:password]@]
// host[:port][/]" separated by ";" or blanks; an entry without "scheme=" serves both schemes
// and one for the scheme wins. `url` is "http://host:port" (port 80 when none is given).
struct Proxy {
  std::string url;
  std::optional<std::string> user;
  std::string password;
};
// Empty when the text holds an entry it cannot read (another proxy scheme, a path, a bad host
// or port) or none for the scheme: a proxy that was asked for is never quietly dropped.
std::optional<Proxy> ParseProxy(std::string_view text, bool secure);

}  // namespace curl
