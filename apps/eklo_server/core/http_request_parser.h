#pragma once
// Reading HTTP/1.1 requests from bytes as they arrive: the request head, then a body by length or
// in chunks, each checked against its limit while it is read.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace eklo::server {

struct HttpHead {
    std::string method;
    std::string target;                                       // as sent
    QString path;                                             // decoded path
    QHash<QString, QString> query;                            // decoded query parameters (last value wins)
    int minor_version = 1;                                    // HTTP/1.<minor>
    std::vector<std::pair<std::string, std::string>> headers; // names lower-cased
    std::optional<std::string> header(const std::string &lower_name) const;

    bool chunked = false;
    std::optional<qint64> content_length;
    bool keep_alive = true;
    bool expect_continue = false;
};

// A request the server answers with an error and then closes the connection.
struct HttpFailure {
    int status = 400;
    QString message;
};

// Percent-decoding; `plus_is_space` for query texts.
QByteArray percent_decode(const std::string &text, bool plus_is_space);

// Where the first blank line ends the head in `buffer`: the head's length (without its blank
// line), with `skip` set to the bytes the terminator takes, either form ("\r\n\r\n", "\n\n" or
// a mix of the two); nothing while no head is complete. A request ending its lines with LF only may
// be followed by one that ends them with CRLF, so the first terminator of either form counts.
std::optional<size_t> find_head_end(const std::string &buffer, size_t &skip);

// Parses a complete head (request line and header lines, without the blank line). A failure
// gives the status: 400 malformed, 411 a write without a length, 413 a stated length over
// `max_body`, 501 an unknown transfer coding, 505 not HTTP/1.x.
std::optional<HttpFailure> parse_http_head(const std::string &head, qint64 max_body, HttpHead &out);

// A chunked body decoded as it arrives; feed() returns the bytes of `input` it used.
class ChunkedDecoder {
public:
    explicit ChunkedDecoder(qint64 max_body) : max_body_(max_body) {}
    size_t feed(const char *input, size_t size, QByteArray &body);
    bool done() const { return state_ == State::Done; }
    // Set when the body is malformed (400) or passes the limit (413).
    const std::optional<HttpFailure> &failure() const { return failure_; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };
    qint64 max_body_;
    State state_ = State::Size;
    std::string line_;
    qint64 remaining_ = 0;
    std::optional<HttpFailure> failure_;
};

} // namespace eklo::server
