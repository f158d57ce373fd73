/*
 * Wraps libcurl for an HTTP client. It does the one-time global setup, sets options on each
 * transfer handle, and parses and resolves addresses through libcurl's URL API. It also maps
 * CURLcode results to outcomes and builds a response head from the header lines libcurl passes,
 * one at a time. Automatic redirects are turned off: callers feed header lines to
 * ResponseHead::Feed, and RedirectOf then decides from the completed head whether to follow and
 * where. ParseProxy turns proxy settings text into a plain-HTTP proxy address with optional
 * credentials.
 */
#include "platform/curl/Curl.h"

#include <arpa/inet.h>

#include <charconv>
#include <mutex>

#include "platform/base/AsciiCase.h"

namespace curl {

// Leading blanks and tabs go; trailing ones go too, along with CR and LF.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

namespace {

// True only for a non-empty run of ASCII digits, so a sign or blank fails.
bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// host[:port] of a proxy entry: a name or IPv4 address, or an IPv6 address in brackets.
std::optional<std::string> ProxyAddress(std::string_view hostPort) {
  std::string_view host = hostPort;
  std::string_view port;
  if (!hostPort.empty() && hostPort.front() == '[') {
    std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = hostPort.substr(0, close + 1);
    std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
    // Only an IPv6 address goes in brackets; anything else there is no address to reach.
    std::string_view inside = host.substr(1, host.size() - 2);
    unsigned char address[16];
    // inet_pton reads a NUL-terminated string, so an embedded NUL is refused first rather than
    // letting the copy be cut short there.
    if (inside.find('\0') != std::string_view::npos ||
        inet_pton(AF_INET6, std::string(inside).c_str(), address) != 1) {
      return std::nullopt;
    }
  } else {
    std::size_t colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
      host = hostPort.substr(0, colon);
      port = hostPort.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    // A plain host may hold only letters, digits, '-', '.' and '_', so user info, paths or further
    // colons make the entry invalid.
    for (char c : host) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-' && c != '.' && c != '_') return std::nullopt;
    }
  }
  unsigned number = 80;
  if (!port.empty()) {
    // At most five digits keeps from_chars within range; "080" gives 80, while "65536" and "0" are
    // refused below.
    if (!IsDigits(port) || port.size() > 5) return std::nullopt;
    std::from_chars(port.data(), port.data() + port.size(), number);
    if (number == 0 || number > 65535) return std::nullopt;
  }
  return "http://" + std::string(host) + ":" + std::to_string(number);
}

std::optional<Proxy> ProxyEntry(std::string_view entry) {
  std::size_t separator = entry.find("://");
  if (separator != std::string_view::npos) {
    // Only a plain proxy is spoken to; a secure or a SOCKS proxy is none we can use.
    if (!EqualsIgnoringAsciiCase(entry.substr(0, separator), "http")) return std::nullopt;
    entry.remove_prefix(separator + 3);
  }
  if (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  Proxy proxy;
  // The last '@' splits off user info while the first colon splits user from password, so a
  // password may hold both '@' and ':'.
  std::size_t at = entry.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userInfo = entry.substr(0, at);
    std::size_t colon = userInfo.find(':');
    proxy.user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) proxy.password = userInfo.substr(colon + 1);
    // An empty user name refuses the entry; an empty or missing password is kept as it is.
    if (proxy.user->empty()) return std::nullopt;
    entry.remove_prefix(at + 1);
  }
  std::optional<std::string> address = ProxyAddress(entry);
  if (!address) return std::nullopt;
  proxy.url = std::move(*address);
  return proxy;
}

// `address` set into `url` (relative to what `url` holds, if anything) with blanks and bytes
// outside ASCII percent-encoded, as libcurl reads a Location; the result without its fragment.
std::string EncodedAddress(CURLU* url, const std::string& address) {
  // The handle keeps whatever URL it already holds, so a relative `address` resolves against it;
  // an empty or unparsable address answers empty.
  if (address.empty() ||
      curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  // The fragment is removed before the URL is read back, so it is never part of the result.
  curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
  char* raw = nullptr;
  if (curl_url_get(url, CURLUPART_URL, &raw, 0) != CURLUE_OK) return {};
  Chars text(raw);
  return text.get();
}

}  // namespace

void Start() {
  static std::once_flag once;
  // call_once runs the global setup once even when several threads start transfers at the same
  // time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Prepare(CURL* easy) {
  // Only http and https are allowed. Signals are not used, which libcurl needs in threaded
  // programs. Redirects are left to RedirectOf so each hop is checked. A proxy's CONNECT reply
  // headers never reach the header callback, so ResponseHead sees only the server's.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  VerifyPeers(easy);
}

std::string SchemeOf(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return {};
    scheme.push_back(AsciiLower(c));
  }
  return scheme;
}

bool RedirectAllowed(std::string_view fromUrl, std::string_view toUrl) {
  std::string from = SchemeOf(fromUrl);
  std::string to = SchemeOf(toUrl);
  // The target must be http or https; only a step down from https to http is refused, while http
  // to https is allowed.
  if (to != "http" && to != "https") return false;
  return !(from == "https" && to == "http");
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
  Url url(curl_url());
  // The base is parsed first so that a relative Location resolves against it; either failing
  // answers empty.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  return EncodedAddress(url.get(), location);
}

std::string ReadAddress(const std::string& address) {
  Url url(curl_url());
  // The fresh handle holds no base, so only absolute addresses succeed.
  return url ? EncodedAddress(url.get(), address) : std::string();
}

std::string OriginOf(const std::string& url) {
  Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), part, &raw, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
    Chars text(raw);
    origin += AsciiLowercase(text.get()) + "|";
  }
  return origin;
}

bool SameOrigin(const std::string& a, const std::string& b) {
  std::string origin = OriginOf(a);
  // Unparsable URLs give an empty origin and are never the same origin, even as each other.
  return !origin.empty() && origin == OriginOf(b);
}

Outcome Classify(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return Outcome::Done;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Outcome::CannotResolve;
    case CURLE_COULDNT_CONNECT:
      return Outcome::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return Outcome::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return Outcome::Tls;
    // Both arise from the redirect rules or the allowed-protocol list set in Prepare, so they are
    // reported as a refused redirect.
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Outcome::RedirectRefused;
    case CURLE_URL_MALFORMAT:
      return Outcome::BadAddress;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
      return Outcome::BadResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return Outcome::CutShort;
    // These codes come from the caller's callbacks stopping the transfer.
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return Outcome::Refused;
    case CURLE_OUT_OF_MEMORY:
      return Outcome::NoResources;
    // Every code not listed, receive and send errors included, counts as a lost connection.
    default:
      return Outcome::ConnectionLost;
  }
}

bool EndedAtHeadLimit(CURLcode code, const char* message, bool readingHead) {
  if (!readingHead) return false;
  // libcurl gives a line beyond its line buffer no message of its own.
  if (code == CURLE_OUT_OF_MEMORY) return true;
  return code == CURLE_RECV_ERROR && message != nullptr &&
         std::string_view(message).starts_with("Too large response headers");
}

bool IsRedirectStatus(long status) {
  // 300, 304 and 305 are not followed.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ResponseHead::Line ResponseHead::Feed(std::string_view line) {
  std::string_view content = line;
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.remove_suffix(1);
  }
  // A status line starts a new head, so the head of each redirect hop or interim reply replaces
  // the one before.
  if (content.substr(0, 5) == "HTTP/") {
    text_.clear();
    status_ = 0;
    complete_ = false;
    // Three digits, the first not 0, after the first blank, then a blank or the line's end;
    // a longer number, a sign or a shorter one is no status.
    std::size_t space = content.find(' ');
    // "HTTP/1.1 200 OK" has its blank at 8 and a blank at 12, giving 200, and "HTTP/2 204" ends
    // right after its digits; "HTTP/1.1 2000" leaves the status 0.
    if (space != std::string_view::npos && content.size() >= space + 4 &&
        (content.size() == space + 4 || content[space + 4] == ' ')) {
      std::string_view digits = content.substr(space + 1, 3);
      if (IsDigits(digits) && digits.front() != '0') {
        std::from_chars(digits.data(), digits.data() + 3, status_);
      }
    }
  } else if (complete_) {
    // Lines after a complete head that are not a new status line are trailers, and they are kept
    // out of the head.
    return Line::Trailer;
  }
  // The limit counts the CRLF added below; a line that would pass it is refused and nothing of it
  // is stored.
  if (text_.size() + content.size() + 2 > limit_) return Line::TooLong;
  text_.append(content);
  text_ += "\r\n";
  if (!content.empty()) return Line::Part;
  // An interim 1xx head is discarded whole, so only the final head remains to be read.
  if (status_ >= 100 && status_ < 200) {
    text_.clear();
    status_ = 0;
    return Line::Interim;
  }
  complete_ = true;
  return Line::Final;
}

std::vector<std::string> ResponseHead::Values(std::string_view name) const {
  // A field is a name at the start of its line with the colon right after it, as libcurl reads
  // the fields it frames the body by. A line that starts with a blank continues the field
  // before it, its value joined on with one blank; it is never a field of its own.
  std::vector<std::string> values;
  bool continues = false;  // the last field was one of `name`
  std::size_t position = 0;
  while (position < text_.size()) {
    std::size_t end = text_.find("\r\n", position);
    if (end == std::string::npos) end = text_.size();
    std::string_view line(text_.data() + position, end - position);
    // Skips the CRLF that Feed always appends after each line.
    position = end + 2;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      std::string_view more = Trimmed(line);
      // A continuation is kept only when the field before it was one of `name`; an empty first
      // value gets no leading blank.
      if (continues && !more.empty()) {
        std::string& value = values.back();
        if (!value.empty()) value += ' ';
        value.append(more);
      }
      continue;
    }
    std::size_t colon = line.find(':');
    // The text before the colon must equal `name` exactly, ignoring case, so "Location :" is no
    // Location field; the status line never counts.
    continues = colon != std::string_view::npos && line.substr(0, 5) != "HTTP/" &&
                EqualsIgnoringAsciiCase(line.substr(0, colon), name);
    if (continues) values.emplace_back(Trimmed(line.substr(colon + 1)));
  }
  return values;
}

std::string ResponseHead::Value(std::string_view name) const {
  std::vector<std::string> values = Values(name);
  // The first field of the name wins; an absent field and an empty one both give an empty string.
  return values.empty() ? std::string() : std::move(values.front());
}

Redirect RedirectOf(const std::string& from, const ResponseHead& head) {
  if (!head.Complete() || !IsRedirectStatus(head.Status())) return {};
  std::string to = ResolveLocation(from, head.Value("Location"));
  // A missing, empty or unparsable Location all end up here, since each resolves to an empty
  // address.
  if (to.empty()) return {Redirect::Kind::NoLocation, {}};
  if (!RedirectAllowed(from, to)) return {Redirect::Kind::Refused, {}};
  return {Redirect::Kind::Follow, std::move(to)};
}

std::optional<Proxy> ParseProxy(std::string_view text, bool secure) {
  std::optional<Proxy> general, exact;
  std::size_t position = 0;
  while (position < text.size()) {
    // Entries are separated by ';', blanks or tabs; repeated separators give empty entries, which
    // are skipped.
    std::size_t end = text.find_first_of("; \t", position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(position, end - position);
    position = end + 1;
    if (entry.empty()) continue;
    std::string_view scheme;
    std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos) {
      scheme = entry.substr(0, equals);
      entry.remove_prefix(equals + 1);
      if (!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https")) {
        // A scheme other than http or https, or any entry that fails to parse, rejects the whole
        // text rather than that entry alone.
        return std::nullopt;
      }
    }
    std::optional<Proxy> proxy = ProxyEntry(entry);
    if (!proxy) return std::nullopt;
    if (scheme.empty()) {
      if (!general) general = std::move(proxy);
    } else if (EqualsIgnoringAsciiCase(scheme, secure ? "https" : "http")) {
      if (!exact) exact = std::move(proxy);
    }
  }
  // The entry for the request's own scheme beats one without a scheme, and the first of each kind
  // wins. With "a:1 https=b:2", a secure request gets b and a plain one gets a; empty text gives
  // none.
  return exact ? exact : general;
}

}  // namespace curl
