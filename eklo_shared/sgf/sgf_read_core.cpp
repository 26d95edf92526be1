#include "eklo_shared/sgf/sgf_read_core.h"

#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_tree.h"

#include <QByteArrayView>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

// The few steps taken for every node are kept inline: a call each would cost as much as the step.
#define EKLO_SGF_INLINE __attribute__((always_inline))

namespace eklo::shared {

namespace {

EKLO_SGF_INLINE inline bool is_space(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f';
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_ascii_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool is_ascii_lower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool is_upper(char16_t c) { return c < 128 ? is_ascii_upper(c) : QChar(c).isUpper(); }

// The code unit at k: UTF-16 for text, a byte for UTF-8 (whose structure characters are ASCII;
// bytes of other characters are above 127 and never structure).
inline char16_t unit(QStringView s, qsizetype k) { return s[k].unicode(); }
inline char16_t unit(QByteArrayView s, qsizetype k) { return static_cast<unsigned char>(s[k]); }
// Blanks inside the tree are ASCII, so that text and bytes read alike; other spaces are stray.
inline bool space_unit(QStringView, char16_t c) { return is_space(c); }
inline bool space_unit(QByteArrayView, char16_t c) { return is_space(c); }
// The text without a leading byte-order mark and without the ASCII blanks around it (what the
// text ends in matters to a value left open).
inline QStringView without_mark(QStringView s) { return s.startsWith(QChar(0xFEFF)) ? s.sliced(1) : s; }
inline QByteArrayView without_mark(QByteArrayView s) { return s.startsWith("\xEF\xBB\xBF") ? s.sliced(3) : s; }

template <class Text>
Text trimmed(Text s) {
    s = without_mark(s);
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && space_unit(s, unit(s, from))) ++from;
    while (to > from && space_unit(s, unit(s, to - 1))) --to;
    return s.sliced(from, to - from);
}

// Short ASCII values (points, passes, small numbers) and identifiers are shared between nodes, so a
// game record does not allocate one string per move.
class Interned {
public:
    const QString &value(QStringView v) {
        QString &s = values_[static_cast<size_t>(slot_of(v))];
        if (s.isNull()) s = v.isEmpty() ? QStringLiteral("") : v.toString();
        return s;
    }
    // The one-value list of a short value, shared by every property that holds just that value
    // (the move beside a comment, a label's point): a copy only counts a reference.
    const QStringList &value_list(QStringView v) {
        QStringList &list = lists_[slot_of(v)];
        if (list.isEmpty()) list = QStringList{value(v)};
        return list;
    }
    // The table slot of a value that fits_value.
    static qsizetype slot_of(QStringView v) {
        const qsizetype n = v.size();
        if (n == 1) return 1 + v[0].unicode();
        if (n == 2) return 129 + v[0].unicode() * 128 + v[1].unicode();
        return 0;
    }
    static bool fits_value(QStringView v) {
        if (v.size() > 2) return false;
        for (QChar c : v) {
            if (c.unicode() >= 128) return false;
        }
        return true;
    }

    const QString &name(QStringView v) {
        quint32 key = 0;
        for (QChar c : v) key = key * 27 + (c.unicode() - u'A' + 1);
        auto it = names_.find(key);
        if (it != names_.end()) return it.value();
        if (names_.size() >= 4096) { // odd identifiers of a hostile file are not kept
            spare_ = v.toString();
            return spare_;
        }
        return names_.insert(key, v.toString()).value();
    }
    // Up to six ASCII capitals: the key above is then unique.
    static bool fits_name(QStringView v) {
        if (v.size() > 6) return false;
        for (QChar c : v) {
            if (!is_ascii_upper(c.unicode())) return false;
        }
        return true;
    }

    // Nodes that hold one property with one short value ("B[pd]", "W[]") share one property list.
    // Returns false (leaving props alone) for a name or value that does not fit.
    bool shared_node(QStringView name, QStringView value, SgfProperties &props) {
        if (!fits_name(name) || !fits_value(value)) return false;
        quint64 key = 0;
        for (QChar c : name) key = key * 27 + (c.unicode() - u'A' + 1);
        const qsizetype n = value.size();
        key = key * 16513 + static_cast<quint64>(n == 0   ? 0
                                                 : n == 1 ? 1 + value[0].unicode()
                                                          : 129 + value[0].unicode() * 128 + value[1].unicode());
        auto it = shared_.constFind(key);
        if (it != shared_.constEnd()) {
            props = it.value();
            return true;
        }
        if (shared_.size() >= 65536) return false;
        props.append(this->name(name), this->value(value));
        shared_.insert(key, props);
        return true;
    }

private:
    QHash<quint64, SgfProperties> shared_;
    std::array<QString, 1 + 128 + 128 * 128> values_;
    QHash<qsizetype, QStringList> lists_;
    QHash<quint32, QString> names_;
    QString spare_;
};

Interned &interned() {
    thread_local Interned table;
    return table;
}

QString name_text(QStringView name) { return Interned::fits_name(name) ? interned().name(name) : name.toString(); }

// The first `c` in s[from, to), or `to`.
inline qsizetype find_unit(QByteArrayView s, char c, qsizetype from, qsizetype to) {
    const void *at = std::memchr(s.data() + from, c, static_cast<size_t>(to - from));
    return at ? static_cast<const char *>(at) - s.data() : to;
}
inline qsizetype find_unit(QStringView s, char c, qsizetype from, qsizetype to) {
    const qsizetype at = s.first(to).indexOf(QLatin1Char(c), from);
    return at < 0 ? to : at;
}

// The "]" that closes a value from the backslash at `at` on: past each escaped character, the next
// "]" without a backslash before it.
// The far "]" is looked for again only when an escape passed the one found, so each unit is
// looked at a bounded number of times however many escapes the value holds.
template <class Text>
qsizetype value_close_escaped(Text s, qsizetype at) {
    const qsizetype n = s.size();
    qsizetype close = -1;
    for (qsizetype i = at + 2; i < n;) {
        if (close < i) close = find_unit(s, ']', i, n);
        const qsizetype slash = find_unit(s, '\\', i, close);
        if (slash == close) return close;
        i = slash + 2;
    }
    return n;
}

// The "]" that closes the value whose "[" is at `from`, or the end of the text; `escaped` tells
// whether a backslash stands in the value.
template <class Text>
qsizetype value_close(Text s, qsizetype from, bool &escaped) {
    qsizetype i = from + 1;
    const qsizetype n = s.size();
    // Most values are short (points, numbers): a plain look at their first units closes them.
    for (const qsizetype short_end = qMin(n, i + 16); i < short_end; ++i) {
        const char16_t c = unit(s, i);
        if (c == u']') {
            escaped = false;
            return i;
        }
        if (c == u'\\') break;
    }
    if (i < n && unit(s, i) == u'\\') {
        escaped = true;
        return value_close_escaped(s, i);
    }
    const qsizetype close = find_unit(s, ']', i, n);
    const qsizetype slash = find_unit(s, '\\', i, close);
    escaped = slash != close;
    return escaped ? value_close_escaped(s, slash) : close;
}

template <class Text>
qsizetype value_close(Text s, qsizetype from) {
    bool escaped = false;
    return value_close(s, from, escaped);
}

template <class Text>
qsizetype value_end(Text s, qsizetype from) {
    return qMin(value_close(s, from) + 1, s.size());
}

// Appends the value without its escapes: a backslash and the character after it give that
// character; a backslash and a line break (LF, CR, CRLF or LFCR) give nothing. The runs between
// backslashes are copied whole.
void unescape_into(QByteArrayView v, QByteArray &out) {
    const char *p = v.data();
    const char *end = p + v.size();
    while (p < end) {
        const auto *slash = static_cast<const char *>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
        if (!slash) {
            out.append(p, end - p);
            return;
        }
        out.append(p, slash - p);
        p = slash + 1;
        if (p >= end) return;
        const char c = *p++;
        if (c == '\n' || c == '\r') {
            if (p < end && (*p == '\n' || *p == '\r') && *p != c) ++p;
            continue;
        }
        out.append(c);
    }
}

void unescape_into(QStringView v, QString &out) {
    qsizetype k = 0;
    const qsizetype n = v.size();
    while (k < n) {
        const qsizetype slash = v.indexOf(u'\\', k);
        if (slash < 0) {
            out.append(v.sliced(k));
            return;
        }
        out.append(v.sliced(k, slash - k));
        k = slash + 1;
        if (k >= n) return;
        const QChar c = v[k++];
        if (c == u'\n' || c == u'\r') {
            if (k < n && (v[k] == u'\n' || v[k] == u'\r') && v[k] != c) ++k;
            continue;
        }
        out.append(c);
    }
}

// The values of one property as spans of the text (between the brackets).
struct RawValue {
    qsizetype from;
    qsizetype to;
    bool escaped = false; // a backslash stands in it
};
using RawValues = QVarLengthArray<RawValue, 4>;
using RawValueSpan = std::span<const RawValue>;

// The builder of SGFNode trees from UTF-16 text.
class NodeSink {
public:
    using Handle = SGFNode *;
    static constexpr bool SHARES_SINGLE_NODES = true;
    static constexpr Handle NO_NODE = nullptr;

    explicit NodeSink(QStringView text) : s_(text) {}

    std::vector<std::unique_ptr<SGFNode>> roots;

    Handle add_child(Handle parent, Handle) { return parent->add_child(arena_.make()); }
    Handle add_root() {
        roots.push_back(arena_.make());
        return roots.back().get();
    }

    void property(Handle node, QStringView name, RawValueSpan raw) {
        if (raw.size() == 1 && !raw[0].escaped) {
            const QStringView only = s_.mid(raw[0].from, raw[0].to - raw[0].from);
            if (Interned::fits_value(only)) {
                node->properties.append(name_text(name), interned().value_list(only));
                return;
            }
        }
        QStringList values;
        values.reserve(raw.size());
        for (const RawValue &v : raw) values.append(value_text(v));
        node->properties.append(name_text(name), std::move(values));
    }
    // "B[pd]" alone in its node: one shared property list.
    bool single(Handle node, QStringView name, RawValue value) {
        return interned().shared_node(name, s_.mid(value.from, value.to - value.from), node->properties);
    }

    QString value_text(RawValue v) const {
        const QStringView raw = s_.mid(v.from, v.to - v.from);
        if (v.escaped) return unescape_sgf_value(raw);
        if (Interned::fits_value(raw)) return interned().value(raw);
        return raw.toString();
    }

private:
    QStringView s_;
    SgfNodeArena arena_; // every node of the text's trees
};

// Properties of one node's text into an SgfProperties.
class PropertiesSink {
public:
    explicit PropertiesSink(QStringView text, SgfProperties &props) : values_(text), props_(props) {}
    void property(QStringView name, RawValueSpan raw) {
        QStringList values;
        values.reserve(raw.size());
        for (const RawValue &v : raw) values.append(values_.value_text(v));
        props_.append(name_text(name), std::move(values));
    }

private:
    NodeSink values_;
    SgfProperties &props_;
};

// The lexer of one rule set over one text.
template <class Text>
class Lexer {
public:
    Lexer(Text text, SgfNameRule names) : s_(text), n_(text.size()), names_(names) {}

    qsizetype i = 0;

    bool at_end() const { return i >= n_; }
    char16_t peek() const { return unit(s_, i); }

    // Whether property text (an identifier with a value) starts here; `skip` is where the stray
    // text ends when it does not.
    bool property_text_at(qsizetype at, qsizetype &skip) const {
        qsizetype k = at;
        bool upper = false;
        if (names_ == SgfNameRule::Lenient) {
            while (k < n_ && is_ascii_letter(unit(s_, k))) upper |= is_ascii_upper(unit(s_, k++));
            skip = qMax(k, at + 1);
            while (k < n_ && space_unit(s_, unit(s_, k))) ++k;
        } else {
            k = identifier_end(s_, at, n_);
            upper = k > at;
            skip = qMax(k, at + 1);
            if (names_ == SgfNameRule::UpperCaseSpaced) {
                while (k < n_ && space_unit(s_, unit(s_, k))) ++k;
            }
        }
        return upper && k < n_ && unit(s_, k) == u'[';
    }

    // One node from the current position up to an unbracketed ";", "(" or ")" (left in place).
    template <class Sink>
    EKLO_SGF_INLINE void read_node(Sink &sink, typename Sink::Handle node) {
        if (names_ == SgfNameRule::Lenient) {
            if (!read_single_property_node(sink, node)) read_lenient_node(sink, node);
            return;
        }
        const qsizetype from = i;
        bool in_value = false;
        while (i < n_) {
            const char16_t c = unit(s_, i);
            if (c == u'\\') {
                i = qMin(i + 2, n_);
                continue;
            }
            if (in_value) {
                if (c == u']') in_value = false;
            } else if (c == u'[') {
                in_value = true;
            } else if (c == u';' || c == u'(' || c == u')') {
                break;
            }
            ++i;
        }
        read_upper_case_properties(
            from, i, [&](QStringView name, const RawValues &values) { sink.property(node, name, values); });
    }

    // The rule of UpperCaseRun over s[from, to): anything but an upper-case letter is skipped
    // character by character, so a value after a blank is stray text.
    template <class Deliver>
    void read_upper_case_properties(qsizetype from, qsizetype to, Deliver deliver) const {
        qsizetype k = from;
        QString name;
        while (k < to) {
            if (!is_upper(unit(s_, k))) {
                ++k;
                continue;
            }
            name.clear();
            const qsizetype name_end = identifier_end(s_, k, to);
            for (; k < name_end; ++k) {
                if (is_upper(unit(s_, k))) name += QChar(unit(s_, k));
            }
            const bool spaced = names_ == SgfNameRule::UpperCaseSpaced;
            auto skip_blanks = [&] {
                if (spaced) {
                    while (k < to && space_unit(s_, unit(s_, k))) ++k;
                }
            };
            skip_blanks();
            if (k >= to || unit(s_, k) != u'[') continue;
            RawValues values;
            while (k < to && unit(s_, k) == u'[') {
                bool escaped = false;
                const qsizetype close = qMin(value_close(s_.first(to), k, escaped), to);
                values.append({k + 1, close, escaped});
                k = qMin(close + 1, to);
                skip_blanks();
            }
            deliver(QStringView(name), values);
        }
    }

    // Lenient properties of the whole text, structure characters taken as stray.
    template <class Deliver>
    void read_lenient_properties(Deliver deliver) {
        while (i < n_) {
            read_lenient(deliver);
            if (i < n_) ++i;
        }
    }

    void skip_value() { i = value_end(s_, i); }

private:
    // The end of the identifier starting at the upper-case letter at `at` (or `at` itself when none
    // starts there). Under UpperCaseSpaced the lower-case ASCII letters of an old long name ("AddBlack",
    // "VieW") belong to it and are dropped from the name, so it reduces to AB and VW.
    qsizetype identifier_end(Text s, qsizetype at, qsizetype to) const {
        qsizetype k = at;
        if (k >= to || !is_upper(unit(s, k))) return k;
        const bool long_names = names_ == SgfNameRule::UpperCaseSpaced;
        while (k < to && (is_upper(unit(s, k)) || (long_names && is_ascii_lower(unit(s, k))))) ++k;
        return k;
    }

    template <class Sink>
    void read_lenient_node(Sink &sink, typename Sink::Handle node) {
        read_lenient([&](QStringView name, const RawValues &values) { sink.property(node, name, values); });
    }

    template <class Deliver>
    void read_lenient(Deliver deliver) {
        char16_t name_buffer[16];
        QString long_name;
        while (i < n_) {
            const char16_t c = unit(s_, i);
            if (c == u';' || c == u'(' || c == u')') return;
            if (is_ascii_letter(c)) {
                qsizetype name_length = 0;
                long_name.clear();
                while (i < n_ && is_ascii_letter(unit(s_, i))) {
                    const char16_t l = unit(s_, i);
                    if (is_ascii_upper(l)) {
                        if (name_length < 16) name_buffer[name_length] = l;
                        else {
                            if (long_name.isEmpty())
                                long_name = QString(reinterpret_cast<const QChar *>(name_buffer), 16);
                            long_name += QChar(l);
                        }
                        ++name_length;
                    }
                    ++i;
                }
                skip_space();
                if (i >= n_ || unit(s_, i) != u'[') continue; // an identifier without values is dropped
                RawValues values;
                while (i < n_ && unit(s_, i) == u'[') {
                    bool escaped = false;
                    const qsizetype close = value_close(s_, i, escaped);
                    values.append({i + 1, close, escaped});
                    i = qMin(close + 1, n_);
                    skip_space();
                }
                if (name_length == 0) continue; // values of an all lower-case identifier
                deliver(name_length > 16 ? QStringView(long_name) : QStringView(name_buffer, name_length), values);
                continue;
            }
            if (c == u'[') {
                skip_value(); // a stray value
                continue;
            }
            ++i;
        }
    }

    // The common node of one identifier with one short plain value and nothing else ("B[pd]").
    // False, with the position unchanged, when the node is another or the sink does not take it.
    template <class Sink>
    EKLO_SGF_INLINE bool read_single_property_node(Sink &sink, typename Sink::Handle node) {
        qsizetype k = i;
        const qsizetype name_from = k;
        while (k < n_ && is_ascii_upper(unit(s_, k)) && k - name_from < 7) ++k;
        const qsizetype name_to = k;
        if (name_to == name_from || k >= n_ || unit(s_, k) != u'[') return false;
        const qsizetype value_from = ++k;
        while (k < n_ && k - value_from <= 2 && unit(s_, k) != u']' && unit(s_, k) != u'\\') ++k;
        if (k >= n_ || unit(s_, k) != u']') return false;
        const qsizetype value_to = k++;
        while (k < n_ && space_unit(s_, unit(s_, k))) ++k;
        if (k < n_ && unit(s_, k) != u';' && unit(s_, k) != u'(' && unit(s_, k) != u')') return false;
        char16_t name[7];
        for (qsizetype c = name_from; c < name_to; ++c) name[c - name_from] = unit(s_, c);
        const QStringView name_view(name, name_to - name_from);
        if constexpr (Sink::SHARES_SINGLE_NODES) {
            if (!sink.single(node, name_view, {value_from, value_to})) return false;
        } else {
            const RawValue value{value_from, value_to};
            sink.property(node, name_view, RawValueSpan(&value, 1));
        }
        i = k;
        return true;
    }

    void skip_space() {
        while (i < n_ && space_unit(s_, unit(s_, i))) ++i;
    }

    Text s_;
    qsizetype n_;
    SgfNameRule names_;
};

template <class Text, class Sink>
class TreeBuilder {
public:
    TreeBuilder(Text text, const SgfReadOptions &options, Sink &sink)
        : lex_(text, options.names), options_(options), sink_(sink) {}

    bool too_deep = false;

    // One game tree from the "(" at the position (or, `implicit`, from the position as if a "("
    // stood before it). Returns whether it held a node. An unclosed tree ends with the text.
    bool read_tree(bool implicit) {
        using Handle = typename Sink::Handle;
        // An open variation: the node it hangs under and that node's last child so far.
        struct Open {
            Handle node;
            Handle last_child;
        };
        bool have_root = false;
        Handle current{};
        Handle current_last_child = Sink::NO_NODE; // the last child of `current` so far
        std::vector<Open> open;
        if (!implicit) ++lex_.i;
        auto new_node = [&]() EKLO_SGF_INLINE {
            const Handle parent = current;
            current = have_root ? sink_.add_child(parent, current_last_child) : sink_.add_root();
            if (have_root && !open.empty() && open.back().node == parent) open.back().last_child = current;
            current_last_child = Sink::NO_NODE;
            have_root = true;
            lex_.read_node(sink_, current);
        };
        while (!lex_.at_end()) {
            const char16_t c = lex_.peek();
            if (c == u';') {
                ++lex_.i;
                new_node();
            } else if (c == u'(') {
                ++lex_.i;
                if (!have_root) continue;
                if (options_.max_tree_depth > 0 && static_cast<qsizetype>(open.size()) + 1 >= options_.max_tree_depth) {
                    too_deep = true;
                    return false;
                }
                open.push_back({current, current_last_child});
            } else if (c == u')') {
                ++lex_.i;
                if (open.empty()) return have_root;
                current = open.back().node;
                current_last_child = open.back().last_child;
                open.pop_back();
                // "((;W[bb]))": a variation that holds only variations opened on the same node, so
                // the children added inside are that node's children for the next variation too.
                if (!open.empty() && open.back().node == current) open.back().last_child = current_last_child;
            } else if (c == u'[') {
                lex_.skip_value();
            } else {
                qsizetype skip = 0;
                if (lex_.property_text_at(lex_.i, skip)) new_node();
                else lex_.i = skip;
            }
        }
        return have_root;
    }

    // Moves to the next "(" outside bracketed values; false at the end of the text.
    bool seek_tree() {
        while (!lex_.at_end()) {
            const char16_t c = lex_.peek();
            if (c == u'(') return true;
            if (c == u'[') lex_.skip_value();
            else ++lex_.i;
        }
        return false;
    }

private:
    Lexer<Text> lex_;
    SgfReadOptions options_;
    Sink &sink_;
};

// Identifiers that only a game tree's root holds: a node with one of them opens a game tree.
bool is_root_identifier(QStringView name) {
    return name == u"GM" || name == u"FF" || name == u"SZ" || name == u"CA" || name == u"AP" || name == u"ST";
}

// Notes whether a node's properties name a root.
class RootIdentifierSink {
public:
    using Handle = int;
    static constexpr bool SHARES_SINGLE_NODES = false;
    static constexpr Handle NO_NODE = -1;
    bool found = false;
    void property(Handle, QStringView name, RawValueSpan) { found = found || is_root_identifier(name); }
};

// Whether s[0, to) is nothing but node text: ";", blanks and identifiers of capitals with their values
// right after them (no prose such as "Note: B[aa] was the idea" or "Event [Club game]").
template <class Text>
bool is_plain_node_text(Text s, qsizetype to, SgfNameRule names) {
    qsizetype k = 0;
    while (k < to) {
        const char16_t c = unit(s, k);
        if (c == u';' || space_unit(s, c)) {
            ++k;
            continue;
        }
        const qsizetype name_from = k;
        while (k < to && (names == SgfNameRule::Lenient ? is_ascii_upper(unit(s, k)) : is_upper(unit(s, k)))) ++k;
        if (k == name_from || k >= to || unit(s, k) != u'[') return false;
        while (k < to && unit(s, k) == u'[') {
            k = value_end(s, k);
            while (k < to && space_unit(s, unit(s, k))) ++k;
        }
    }
    return true;
}

// Whether the text before the first game tree is read as a sequence of nodes (as if a "(" stood
// before it) rather than skipped. It must hold property text; then it is read when no game tree
// follows, or when it is plain node text and the "(" after it opens no root, so that "B[aa](;W[bb])"
// stays one tree while a note or header line before "(;GM[1]SZ[9]...)" is left out.
template <class Text>
bool reads_leading_nodes(Text text, SgfNameRule names) {
    qsizetype paren = -1;
    bool values = false;
    for (qsizetype k = 0; k < text.size();) {
        const char16_t c = unit(text, k);
        if (c == u'(') {
            paren = k;
            break;
        }
        if (c == u'[') {
            values = true;
            k = value_end(text, k);
        } else {
            ++k;
        }
    }
    if (!values) return false;
    if (paren < 0) return true;
    if (!is_plain_node_text(text, paren, names)) return false;
    Lexer<Text> lex(text, names);
    lex.i = paren + 1;
    while (!lex.at_end() && space_unit(text, lex.peek())) ++lex.i;
    if (!lex.at_end() && lex.peek() == u';') ++lex.i;
    RootIdentifierSink sink;
    lex.read_node(sink, 0);
    return !sink.found;
}

} // namespace

QString unescape_sgf_value(QStringView v) {
    QString out;
    out.reserve(v.size());
    unescape_into(v, out);
    return out;
}

SgfProperties read_sgf_properties(QStringView node_text, SgfNameRule names) {
    SgfProperties props;
    PropertiesSink sink(node_text, props);
    Lexer<QStringView> lex(node_text, names);
    auto deliver = [&](QStringView name, const RawValues &values) { sink.property(name, values); };
    if (names != SgfNameRule::Lenient) lex.read_upper_case_properties(0, node_text.size(), deliver);
    else lex.read_lenient_properties(deliver);
    return props;
}

namespace detail {

template <class Text, class Sink>
bool read_trees(Text text, const SgfReadOptions &options, qsizetype max_trees, Sink &sink, qsizetype &count) {
    count = 0;
    TreeBuilder<Text, Sink> builder(text, options, sink);
    bool implicit = reads_leading_nodes(text, options.names);
    while (max_trees < 0 || count < max_trees) {
        if (!implicit && !builder.seek_tree()) break;
        const bool read = builder.read_tree(implicit);
        implicit = false;
        if (builder.too_deep) return false;
        if (read) ++count;
    }
    return true;
}

} // namespace detail

bool sgf_reads_leading_nodes(QStringView text, SgfNameRule names) { return reads_leading_nodes(trimmed(text), names); }
bool sgf_reads_leading_nodes(QByteArrayView text, SgfNameRule names) {
    return reads_leading_nodes(trimmed(text), names);
}

std::vector<std::unique_ptr<SGFNode>> read_sgf_trees(QStringView sgf_text, const SgfReadOptions &options,
                                                     qsizetype max_trees) {
    const QStringView text = trimmed(sgf_text);
    if (text.isEmpty()) return {};
    NodeSink sink(text);
    qsizetype count = 0;
    if (!detail::read_trees(text, options, max_trees, sink, count)) {
        std::vector<std::unique_ptr<SGFNode>> roots;
        if (auto linear = read_sgf_linear(text, options.names)) roots.push_back(std::move(linear));
        return roots;
    }
    return std::move(sink.roots);
}

std::unique_ptr<SGFNode> read_sgf_linear(QStringView sgf_text, SgfNameRule names) {
    QStringView text = trimmed(sgf_text);
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') text = text.mid(1, text.size() - 2);
    std::unique_ptr<SGFNode> root;
    SGFNode *last = nullptr;
    SgfNodeArena arena;
    auto add_piece = [&](QStringView piece) {
        if (trimmed(piece).isEmpty()) return;
        auto node = arena.make(read_sgf_properties(piece, names));
        if (!root) {
            root = std::move(node);
            last = root.get();
        } else {
            last = last->add_child(std::move(node));
        }
    };
    qsizetype from = 0;
    int depth = 0;
    bool in_value = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_value) {
            if (c == u']') in_value = false;
        } else if (c == u'[') {
            in_value = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u';' && depth == 0) {
            add_piece(text.mid(from, i - from));
            from = i + 1;
        }
    }
    add_piece(text.mid(from));
    return root;
}

// The builder of an SgfTree from UTF-8 bytes.
class SgfTreeSink {
public:
    using Handle = quint32;
    static constexpr bool SHARES_SINGLE_NODES = false;
    static constexpr Handle NO_NODE = SgfTree::NONE;

    SgfTreeSink(SgfTree &tree, QByteArrayView text, quint32 base) : tree_(tree), text_(text), base_(base) {
        small_ids_.fill(SgfTree::NONE);
    }

    EKLO_SGF_INLINE Handle add_root() {
        const quint32 i = push(SgfTree::NONE);
        tree_.roots_.push_back(i);
        return i;
    }

    // The first child is the node after its parent; a later one follows `previous`.
    EKLO_SGF_INLINE Handle add_child(Handle parent, Handle previous) {
        const quint32 i = push(parent);
        if (previous != NO_NODE) siblings_.push_back({previous, i});
        return i;
    }

    EKLO_SGF_INLINE void property(Handle, QStringView name, RawValueSpan raw) {
        const quint32 id = name_id(name);
        const auto index = static_cast<quint32>(tree_.properties_.size());
        bool escaped = false;
        for (const RawValue &v : raw) escaped = escaped || v.escaped;
        quint32 at = base_ + static_cast<quint32>(raw.front().from - 1);
        if (escaped) {
            QByteArray &store = tree_.unescaped_;
            at = SgfTree::UNESCAPED | static_cast<quint32>(store.size());
            append_u32(store, static_cast<quint32>(raw.size()));
            for (const RawValue &v : raw) {
                const qsizetype length_at = store.size();
                append_u32(store, 0);
                unescape_into(text_.sliced(v.from, v.to - v.from), store);
                const auto length = static_cast<quint32>(store.size() - length_at - 4);
                std::memcpy(store.data() + length_at, &length, sizeof length);
            }
        }
        const bool long_name = id >= SgfTree::LONG_NAME;
        tree_.properties_.push_back({static_cast<quint16>(at & 0xFFFFu), static_cast<quint16>(at >> 16),
                                     static_cast<quint16>(long_name ? SgfTree::LONG_NAME : id)});
        if (long_name) tree_.long_names_.emplace_back(index, id);
    }

    // Nodes with many entries, for the tree's index.
    std::vector<quint32> large_nodes_;

    void finish() {
        const size_t n = tree_.nodes_.size();
        if (n > 0 && tree_.properties_.size() - tree_.nodes_.back().first_property >= SgfTree::INDEXED_FROM)
            large_nodes_.push_back(static_cast<quint32>(n - 1));
        tree_.sibling_bits_.assign((n + 63) / 64 + 1, 0);
        for (const auto &[node, next] : siblings_) tree_.sibling_bits_[node / 64] |= quint64(1) << (node % 64);
        tree_.sibling_ranks_.resize(tree_.sibling_bits_.size());
        quint32 rank = 0;
        for (size_t w = 0; w < tree_.sibling_bits_.size(); ++w) {
            tree_.sibling_ranks_[w] = rank;
            rank += static_cast<quint32>(std::popcount(tree_.sibling_bits_[w]));
        }
        tree_.siblings_.resize(rank);
        for (const auto &[node, next] : siblings_) {
            const quint64 word = tree_.sibling_bits_[node / 64];
            const quint64 below = word & ((quint64(1) << (node % 64)) - 1);
            tree_.siblings_[tree_.sibling_ranks_[node / 64] + static_cast<quint32>(std::popcount(below))] = next;
        }
    }

private:
    static void append_u32(QByteArray &out, quint32 v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

    EKLO_SGF_INLINE quint32 push(quint32 parent) {
        const auto first_property = static_cast<quint32>(tree_.properties_.size());
        if (!tree_.nodes_.empty() && first_property - tree_.nodes_.back().first_property >= SgfTree::INDEXED_FROM)
            large_nodes_.push_back(static_cast<quint32>(tree_.nodes_.size() - 1));
        tree_.nodes_.push_back({parent, first_property});
        return static_cast<quint32>(tree_.nodes_.size() - 1);
    }

    EKLO_SGF_INLINE quint32 name_id(QStringView name) {
        if (!name.isEmpty() && name.size() <= 2) {
            // One or two capitals (nearly every identifier of a record): a direct table.
            const size_t key = name.size() == 1 ? name[0].unicode() - u'A' + 1
                                                : 27 * (name[0].unicode() - u'A' + 1) + (name[1].unicode() - u'A' + 1);
            if (key < small_ids_.size() && Interned::fits_name(name)) {
                quint32 &id = small_ids_[key];
                if (id == SgfTree::NONE) id = add_name(name);
                return id;
            }
        }
        return other_name_id(name);
    }

    quint32 other_name_id(QStringView name) {
        if (Interned::fits_name(name)) {
            quint32 key = 0;
            for (QChar c : name) key = key * 27 + (c.unicode() - u'A' + 1);
            const auto it = short_names_.constFind(key);
            if (it != short_names_.constEnd()) return it.value();
            const quint32 id = add_name(name);
            short_names_.insert(key, id);
            return id;
        }
        const QByteArray bytes = name.toUtf8();
        const auto it = long_names_.constFind(bytes);
        if (it != long_names_.constEnd()) return it.value();
        const quint32 id = add_name(name);
        long_names_.insert(bytes, id);
        return id;
    }

    quint32 add_name(QStringView name) {
        tree_.name_bytes_.append(name.toUtf8());
        tree_.name_starts_.push_back(static_cast<quint32>(tree_.name_bytes_.size()));
        return static_cast<quint32>(tree_.name_starts_.size() - 2);
    }

    SgfTree &tree_;
    QByteArrayView text_;
    quint32 base_;
    std::array<quint32, 27 * 27> small_ids_;
    QHash<quint32, quint32> short_names_;
    QHash<QByteArray, quint32> long_names_;
    std::vector<std::pair<quint32, quint32>> siblings_; // {node, its next sibling}
};

namespace {

// Large arrays are filled once from start to end: on large pages that is one page fault in 512.
void advise_large_pages(void *data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t LARGE_PAGE = size_t(2) << 20;
    if (bytes < 2 * LARGE_PAGE) return;
    const size_t lead = (LARGE_PAGE - reinterpret_cast<uintptr_t>(data) % LARGE_PAGE) % LARGE_PAGE;
    const size_t length = (bytes - lead) / LARGE_PAGE * LARGE_PAGE;
    if (length > 0) madvise(static_cast<char *>(data) + lead, length, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

struct StructureCounts {
    size_t semicolons = 0;
    size_t brackets = 0;
    size_t backslashes = 0;
};

// The ";", "[" and "\\" of the text, sixteen bytes at a time where the machine allows.
StructureCounts count_structure(QByteArrayView text) {
    size_t semicolons = 0;
    size_t brackets = 0;
    size_t backslashes = 0;
    const char *p = text.data();
    const char *end = p + text.size();
#if defined(__SSE2__)
    // Per-byte counters (a match subtracts -1), summed before they can wrap.
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    auto sum = [&](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    while (end - p >= 16) {
        __m128i semicolon_counts = zero;
        __m128i bracket_counts = zero;
        __m128i backslash_counts = zero;
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            semicolon_counts = _mm_sub_epi8(semicolon_counts, _mm_cmpeq_epi8(block, semicolon));
            bracket_counts = _mm_sub_epi8(bracket_counts, _mm_cmpeq_epi8(block, bracket));
            backslash_counts = _mm_sub_epi8(backslash_counts, _mm_cmpeq_epi8(block, backslash));
        }
        semicolons += sum(semicolon_counts);
        brackets += sum(bracket_counts);
        backslashes += sum(backslash_counts);
    }
#endif
    for (; p < end; ++p) {
        semicolons += *p == ';';
        brackets += *p == '[';
        backslashes += *p == '\\';
    }
    return {semicolons, brackets, backslashes};
}

} // namespace

SgfTree SgfTree::from_utf8(const QByteArray &bytes) {
    SgfTree tree;
    // Offsets into the file and into the unescaped values (which may grow past the file) keep
    // below the top bit.
    if (bytes.size() >= qsizetype(1) << 30) return tree;
    tree.bytes_ = bytes;
    const QByteArrayView text = trimmed(QByteArrayView(tree.bytes_));
    if (text.isEmpty()) return tree;
    const auto base = static_cast<quint32>(text.data() - tree.bytes_.constData());
    tree.text_end_ = base + static_cast<quint32>(text.size());
    // Room for every node and property at once: growing by doubling would peak at twice the need.
    const StructureCounts counts = count_structure(text);
    tree.nodes_.reserve(counts.semicolons + 1);
    tree.properties_.reserve(counts.brackets);
    // Unescaped values take at most their bytes in the text and eight bytes of lengths each; the
    // room is only address space until it is written, and the rest is given back at the end.
    if (counts.backslashes > 0)
        tree.unescaped_.reserve(text.size() + 8 * static_cast<qsizetype>(qMin(counts.backslashes, counts.brackets)));
    advise_large_pages(tree.nodes_.data(), tree.nodes_.capacity() * sizeof(tree.nodes_[0]));
    advise_large_pages(tree.properties_.data(), tree.properties_.capacity() * sizeof(tree.properties_[0]));
    SgfTreeSink sink(tree, text, base);
    qsizetype count = 0;
    detail::read_trees(text, SgfReadOptions{}, -1, sink, count);
    sink.finish();
    tree.unescaped_.squeeze();
    tree.index_large_nodes(sink.large_nodes_);
    return tree;
}

namespace {

// Valid UTF-8 (ASCII runs are checked sixteen or eight bytes at a time).
bool is_valid_utf8(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) == 0) {
            p += 16;
            continue;
        }
#endif
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        quint32 code = 0;
        if (c >= 0xC2 && c <= 0xDF) extra = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, code = c & 0x07;
        else return false;
        if (end - p <= extra) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

SgfTree SgfTree::from_bytes(const QByteArray &bytes) {
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const bool other_bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!other_bom) {
        const QString declared = sgf_declared_charset(bytes).toUpper().remove(u'-').remove(u'_');
        if ((bom || declared.isEmpty() || declared == u"UTF8") && is_valid_utf8(bytes)) return from_utf8(bytes);
    }
    return from_utf8(decode_sgf_bytes(bytes).text.toUtf8());
}

} // namespace eklo::shared
