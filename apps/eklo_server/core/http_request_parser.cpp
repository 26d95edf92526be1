/*
 * Turns the raw bytes of a request into an HttpHead and a body, and refuses what is ambiguous
 * rather than interpreting it. find_head_end locates the blank line, parse_http_head splits and
 * checks the head and decides how the body is delimited, and ChunkedDecoder takes over for a
 * chunked body. Nothing here reads a socket: the caller buffers the bytes and keeps those that
 * were not used. A failure carries the status to answer with.
 */
#include "apps/eklo_server/core/http_request_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace eklo::server {

namespace {

constexpr size_t MAX_CHUNK_LINE = 1024;
constexpr size_t MAX_TRAILER = 8192;

// The lambda takes unsigned char because std::tolower has undefined behaviour for the negative
// values a plain char can hold.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string &s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

bool is_token(const std::string &s) {
    if (s.empty()) return false;
    static const std::string extra = "!#$%&'*+-.^_`|~";
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || extra.find(char(c)) != std::string::npos; });
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Example: "Close, , Upgrade" gives close and upgrade, as empty items are dropped. After a
// trailing comma `start` equals the size; the loop then sees one empty item and ends.
std::vector<std::string> split_list(const std::string &value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string item = lower(
            trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

HttpFailure make_failure(int status, const char *message) { return HttpFailure{status, QString::fromLatin1(message)}; }

} // namespace

// Returns the first match when a header occurs more than once. The name must be given in lower
// case, because stored names are lower-cased and compared exactly.
std::optional<std::string> HttpHead::header(const std::string &lower_name) const {
    for (const auto &[name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

// Looks at what follows each line feed. In "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the feed at 24 is
// followed by "\r\n", so the head ends at 23, before its own "\r", and `skip` is 25 + 2 - 23 = 4.
// A buffer that stops at "\r\n\r" does not match until the last byte arrives.
std::optional<size_t> find_head_end(const std::string &buffer, size_t &skip) {
    for (size_t at = buffer.find('\n'); at != std::string::npos; at = buffer.find('\n', at + 1)) {
        const size_t next = at + 1;
        if (next < buffer.size() && buffer[next] == '\n') {
            const size_t end = at > 0 && buffer[at - 1] == '\r' ? at - 1 : at;
            skip = next + 1 - end;
            return end;
        }
        if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n') {
            const size_t end = at > 0 && buffer[at - 1] == '\r' ? at - 1 : at;
            skip = next + 2 - end;
            return end;
        }
    }
    return std::nullopt;
}

// Works on bytes, so a UTF-8 character sent as several escapes comes out whole for the caller to
// convert. An escape that is cut off or not hexadecimal is kept as written: "a%20b" gives "a b",
// while "%4" and "%zz" stay as they are.
QByteArray percent_decode(const std::string &text, bool plus_is_space) {
    QByteArray out;
    out.reserve(qsizetype(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.append(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

// `out` has to be a fresh HttpHead: headers are appended to it and flags such as keep_alive rely
// on their defaults. After a failure it is partly filled.
std::optional<HttpFailure> parse_http_head(const std::string &head, qint64 max_body, HttpHead &out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty()) return make_failure(400, "Bad request");

    // Request line: METHOD SP target SP HTTP/1.x
    const std::string &request_line = lines.front();
    const size_t sp1 = request_line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || request_line.find(' ', sp2 + 1) != std::string::npos)
        return make_failure(400, "Bad request");
    out.method = request_line.substr(0, sp1);
    out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = request_line.substr(sp2 + 1);
    if (!is_token(out.method) || out.target.empty()) return make_failure(400, "Bad request");
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 || !std::isdigit((unsigned char)version[5]) ||
        version[6] != '.' || !std::isdigit((unsigned char)version[7]))
        return make_failure(400, "Bad request");
    if (version[5] != '1') return make_failure(505, "HTTP version not supported");
    out.minor_version = version[7] - '0';
    for (const unsigned char c : out.target)
        if (c <= 0x20 || c == 0x7F) return make_failure(400, "Bad request");
    // The absolute form ("http://host/path") names the same resource as its path.
    std::string origin_target = out.target;
    for (const char *scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (lower(out.target.substr(0, n)) != scheme) continue;
        // The path starts at the first "/" or "?" after the scheme. A target that is only scheme
        // and host becomes "/", and one with a query straight after the host gets the missing
        // slash, so "?x=1" becomes "/?x=1".
        const size_t slash = out.target.find_first_of("/?", n);
        if (slash == n) return make_failure(400, "Bad request"); // no host
        origin_target = slash == std::string::npos ? "/" : out.target.substr(slash);
        if (origin_target.front() == '?') origin_target.insert(0, "/");
        break;
    }

    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // Folded lines and names with spaces are how requests are smuggled past proxies.
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || !is_token(line.substr(0, colon)))
            return make_failure(400, "Bad request");
        std::string value = trim(line.substr(colon + 1));
        for (const unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7F) return make_failure(400, "Bad request");
        out.headers.emplace_back(lower(line.substr(0, colon)), std::move(value));
    }

    std::vector<std::string> codings;
    std::optional<std::string> length_text;
    int hosts = 0;
    for (const auto &[name, value] : out.headers) {
        if (name == "host") ++hosts;
        // Codings from several header lines form one list, so they are judged together below.
        if (name == "transfer-encoding") {
            for (std::string &c : split_list(value)) codings.push_back(std::move(c));
        } else if (name == "content-length") {
            // A repeated length is accepted only when the text is identical; two different ones
            // would leave the end of the body undecided.
            if (length_text && *length_text != value) return make_failure(400, "Bad request");
            length_text = value;
        } else if (name == "connection") {
            for (const std::string &token : split_list(value)) {
                if (token == "close") out.keep_alive = false;
                else if (token == "keep-alive" && out.minor_version == 0) out.keep_alive = true;
            }
        } else if (name == "expect") {
            if (lower(value) != "100-continue") return make_failure(417, "Expectation failed");
            out.expect_continue = true;
        }
    }
    // HTTP/1.1 names the host exactly once; without it, or with two, the request is ambiguous.
    if (out.minor_version >= 1 && hosts != 1) return make_failure(400, "Bad request");
    // HTTP/1.0 closes after the answer by default, so the connection is kept there only when its
    // Connection header names keep-alive.
    if (out.minor_version == 0) {
        const auto connection = out.header("connection");
        out.keep_alive = connection && lower(*connection).find("keep-alive") != std::string::npos;
    }
    if (!codings.empty()) {
        // A length next to chunked would give the body two possible ends, and HTTP/1.0 does not
        // define the chunked coding.
        if (length_text || out.minor_version == 0) return make_failure(400, "Bad request");
        if (codings.size() != 1 || codings.front() != "chunked")
            return make_failure(501, "Transfer coding not supported");
        out.chunked = true;
    } else if (length_text) {
        // At most 18 digits stay below the limit of a 64-bit integer (about 9.2 times 10 to the
        // 18th), so std::stoll cannot throw. The digit test also refuses a sign, as in "+5", which
        // std::stoll would accept.
        if (length_text->empty() || length_text->size() > 18 ||
            !std::all_of(length_text->begin(), length_text->end(), [](unsigned char c) { return std::isdigit(c); }))
            return make_failure(400, "Bad request");
        out.content_length = std::stoll(*length_text);
        if (*out.content_length > max_body) return make_failure(413, "Request body too large");
    } else if (out.method == "POST" || out.method == "PUT" || out.method == "PATCH") {
        return make_failure(411, "Length required");
    }

    const size_t question = origin_target.find('?');
    const std::string raw_path = origin_target.substr(0, question);
    // An encoded "/" inside a segment would read as a separator once decoded: refused, never guessed.
    if (lower(raw_path).find("%2f") != std::string::npos) return make_failure(400, "Bad request");
    out.path = QString::fromUtf8(percent_decode(raw_path, false));
    if (question != std::string::npos) {
        const std::string query = origin_target.substr(question + 1);
        size_t at = 0;
        // Example: "a=1&&b&q=x=y" gives a as "1", b as a null string and q as "x=y": empty pieces
        // are skipped and a pair is split at its first "=". A plus sign means a space here, unlike
        // in the path.
        while (at <= query.size()) {
            size_t amp = query.find('&', at);
            if (amp == std::string::npos) amp = query.size();
            const std::string pair = query.substr(at, amp - at);
            if (!pair.empty()) {
                const size_t eq = pair.find('=');
                const QString key = QString::fromUtf8(percent_decode(pair.substr(0, eq), true));
                const QString value = eq == std::string::npos
                                          ? QString()
                                          : QString::fromUtf8(percent_decode(pair.substr(eq + 1), true));
                out.query.insert(key, value);
            }
            at = amp + 1;
        }
    }
    return std::nullopt;
}

// Accepts input cut at any point, since the state, the unfinished line and the bytes left in the
// chunk are kept between calls. "5;x=1\r\nhello\r\n0\r\n\r\n" goes through Size, Data, DataEnd,
// Size and Trailer to Done. Bytes after the end are not used and belong to the next request. Pass
// the same `body` every time, because its size is what the limit is checked against.
size_t ChunkedDecoder::feed(const char *input, size_t size, QByteArray &body) {
    size_t used = 0;
    while (used < size && state_ != State::Done && !failure_) {
        switch (state_) {
        case State::Size:
        case State::DataEnd:
        case State::Trailer: {
            const char c = input[used++];
            if (c != '\n') {
                line_.push_back(c);
                if (line_.size() > (state_ == State::Trailer ? MAX_TRAILER : MAX_CHUNK_LINE))
                    failure_ = make_failure(400, "Bad request");
                break;
            }
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            if (state_ == State::DataEnd) {
                if (!line_.empty()) failure_ = make_failure(400, "Bad request");
                state_ = State::Size;
            } else if (state_ == State::Trailer) {
                // Trailer lines are read and dropped; the empty one ends the body.
                if (line_.empty()) state_ = State::Done;
            } else {
                const std::string digits = line_.substr(0, line_.find(';'));
                const std::string size_text = trim(digits);
                // Fifteen hexadecimal digits reach at most 2 to the 60th minus 1, so the loop
                // below cannot overflow `n`.
                if (size_text.empty() || size_text.size() > 15) {
                    failure_ = make_failure(400, "Bad request");
                    break;
                }
                qint64 n = 0;
                for (const char d : size_text) {
                    const int v = hex_value(d);
                    if (v < 0) {
                        failure_ = make_failure(400, "Bad request");
                        break;
                    }
                    n = n * 16 + v;
                }
                // The break in the digit loop leaves only that loop, so the failure has to be
                // tested again here.
                if (failure_) break;
                // The stated size is checked before any of the chunk is stored. With a limit of
                // 100 and 70 bytes already in the body, a chunk of 1f (31 bytes) is over the 30
                // left and fails.
                if (n > max_body_ - body.size()) {
                    failure_ = make_failure(413, "Request body too large");
                    break;
                }
                remaining_ = n;
                state_ = n == 0 ? State::Trailer : State::Data;
            }
            line_.clear();
            break;
        }
        case State::Data: {
            const size_t take = size_t(std::min<qint64>(remaining_, qint64(size - used)));
            body.append(input + used, qsizetype(take));
            used += take;
            remaining_ -= qint64(take);
            if (remaining_ == 0) state_ = State::DataEnd;
            break;
        }
        case State::Done: break;
        }
    }
    return used;
}

} // namespace eklo::server
