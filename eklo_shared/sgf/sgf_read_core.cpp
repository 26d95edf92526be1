#include "eklo_shared/sgf/sgf_read_core.h"

#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_tree.h"

#include <QByteArrayView>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace eklo::shared {

namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f'; }

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_ascii_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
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
        const qsizetype n = v.size();
        qsizetype slot = 0;
        if (n == 1) slot = 1 + v[0].unicode();
        else if (n == 2) slot = 129 + v[0].unicode() * 128 + v[1].unicode();
        QString &s = values_[static_cast<size_t>(slot)];
        if (s.isNull()) s = n == 0 ? QStringLiteral("") : v.toString();
        return s;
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
    QHash<quint32, QString> names_;
    QString spare_;
};

Interned &interned() {
    thread_local Interned table;
    return table;
}

QString name_text(QStringView name) { return Interned::fits_name(name) ? interned().name(name) : name.toString(); }

// The "]" that closes the value whose "[" is at `from`, or the end of the text.
template <class Text>
qsizetype value_close(Text s, qsizetype from) {
    qsizetype i = from + 1;
    const qsizetype n = s.size();
    while (i < n) {
        const char16_t c = unit(s, i);
        if (c == u']') return i;
        i += c == u'\\' ? 2 : 1;
    }
    return n;
}

template <class Text>
qsizetype value_end(Text s, qsizetype from) {
    return qMin(value_close(s, from) + 1, s.size());
}

// Appends the value without its escapes: a backslash and the character after it give that
// character; a backslash and a line break (LF, CR, CRLF or LFCR) give nothing.
template <class Text, class Out>
void unescape_into(Text v, Out &out) {
    const qsizetype n = v.size();
    for (qsizetype k = 0; k < n; ++k) {
        char16_t c = unit(v, k);
        if (c == u'\\') {
            if (++k >= n) break;
            c = unit(v, k);
            if (c == u'\n' || c == u'\r') {
                if (k + 1 < n && (unit(v, k + 1) == u'\n' || unit(v, k + 1) == u'\r') && unit(v, k + 1) != c) ++k;
                continue;
            }
        }
        if constexpr (std::is_same_v<Out, QString>) out += QChar(c);
        else out += static_cast<char>(c);
    }
}

// The values of one property as spans of the text (between the brackets).
struct RawValue {
    qsizetype from;
    qsizetype to;
};
using RawValues = QVarLengthArray<RawValue, 4>;

// The builder of SGFNode trees from UTF-16 text.
class NodeSink {
public:
    using Handle = SGFNode *;
    static constexpr bool SHARES_SINGLE_NODES = true;

    explicit NodeSink(QStringView text) : s_(text) {}

    std::vector<std::unique_ptr<SGFNode>> roots;

    Handle add_child(Handle parent) { return parent->add_child(std::make_unique<SGFNode>()); }
    Handle add_root() {
        roots.push_back(std::make_unique<SGFNode>());
        return roots.back().get();
    }

    void property(Handle node, QStringView name, const RawValues &raw) {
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
        if (raw.contains(u'\\')) return unescape_sgf_value(raw);
        if (Interned::fits_value(raw)) return interned().value(raw);
        return raw.toString();
    }

private:
    QStringView s_;
};

// Properties of one node's text into an SgfProperties.
class PropertiesSink {
public:
    explicit PropertiesSink(QStringView text, SgfProperties &props) : values_(text), props_(props) {}
    void property(QStringView name, const RawValues &raw) {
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
            while (k < n_ && is_upper(unit(s_, k))) ++k;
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
    void read_node(Sink &sink, typename Sink::Handle node) {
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
            while (k < to && is_upper(unit(s_, k))) name += QChar(unit(s_, k++));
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
                const qsizetype close = qMin(value_close(s_.first(to), k), to);
                values.append({k + 1, close});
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
                    const qsizetype close = value_close(s_, i);
                    values.append({i + 1, close});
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
    bool read_single_property_node(Sink &sink, typename Sink::Handle node) {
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
            sink.property(node, name_view, RawValues{{value_from, value_to}});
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
        bool have_root = false;
        Handle current{};
        std::vector<Handle> open;
        if (!implicit) ++lex_.i;
        auto new_node = [&]() {
            current = have_root ? sink_.add_child(current) : sink_.add_root();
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
                open.push_back(current);
            } else if (c == u')') {
                ++lex_.i;
                if (open.empty()) return have_root;
                current = open.back();
                open.pop_back();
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
    bool found = false;
    void property(Handle, QStringView name, const RawValues &) { found = found || is_root_identifier(name); }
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
    auto add_piece = [&](QStringView piece) {
        if (trimmed(piece).isEmpty()) return;
        auto node = std::make_unique<SGFNode>(read_sgf_properties(piece, names));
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

    SgfTreeSink(SgfTree &tree, QByteArrayView text, quint32 base) : tree_(tree), text_(text), base_(base) {}

    Handle add_root() {
        const quint32 i = push(SgfTree::NONE);
        tree_.roots_.push_back(i);
        return i;
    }

    Handle add_child(Handle parent) {
        const quint32 i = push(parent);
        // While a node's subtree is read, its next_sibling holds its last child so far (marked),
        // as no sibling of its own can come before the subtree ends.
        quint32 &last = tree_.nodes_[parent].next_sibling;
        if (last != SgfTree::NONE && (last & LAST_CHILD)) tree_.nodes_[last & ~LAST_CHILD].next_sibling = i;
        last = i | LAST_CHILD;
        return i;
    }

    void property(Handle, QStringView name, const RawValues &raw) {
        tree_.properties_.push_back({name_id(name), static_cast<quint32>(tree_.values_.size())});
        for (const RawValue &v : raw) {
            const QByteArrayView value = text_.sliced(v.from, v.to - v.from);
            if (!value.contains('\\')) {
                tree_.values_.push_back({base_ + static_cast<quint32>(v.from), static_cast<quint32>(value.size())});
                continue;
            }
            const qsizetype at = tree_.unescaped_.size();
            unescape_into(value, tree_.unescaped_);
            tree_.values_.push_back(
                {SgfTree::UNESCAPED | static_cast<quint32>(at), static_cast<quint32>(tree_.unescaped_.size() - at)});
        }
    }

    void finish() {
        for (SgfTree::Node &node : tree_.nodes_) {
            if (node.next_sibling != SgfTree::NONE && (node.next_sibling & LAST_CHILD))
                node.next_sibling = SgfTree::NONE;
        }
    }

private:
    static constexpr quint32 LAST_CHILD = 0x80000000u;

    quint32 push(quint32 parent) {
        tree_.nodes_.push_back({parent, SgfTree::NONE, static_cast<quint32>(tree_.properties_.size())});
        return static_cast<quint32>(tree_.nodes_.size() - 1);
    }

    quint32 name_id(QStringView name) {
        if (Interned::fits_name(name)) {
            quint32 key = 0;
            for (QChar c : name) key = key * 27 + (c.unicode() - u'A' + 1);
            // Records use a handful of identifiers: a small direct-mapped cache answers most.
            auto &cached = recent_[key % std::size(recent_)];
            if (cached.first == key) return cached.second;
            const auto it = short_names_.constFind(key);
            const quint32 id = it != short_names_.constEnd() ? it.value() : add_name(name);
            if (it == short_names_.constEnd()) short_names_.insert(key, id);
            cached = {key, id};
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
        tree_.names_.append(name.toUtf8());
        return static_cast<quint32>(tree_.names_.size() - 1);
    }

    SgfTree &tree_;
    QByteArrayView text_;
    quint32 base_;
    QHash<quint32, quint32> short_names_;
    std::pair<quint32, quint32> recent_[64] = {}; // key 0 is no identifier
    QHash<QByteArray, quint32> long_names_;
};

SgfTree SgfTree::from_utf8(const QByteArray &bytes) {
    SgfTree tree;
    if (bytes.size() >= qsizetype(UNESCAPED)) return tree;
    tree.bytes_ = bytes;
    const QByteArrayView text = trimmed(QByteArrayView(tree.bytes_));
    if (text.isEmpty()) return tree;
    // Room for every node and value at once: growing by doubling would peak at twice the need.
    tree.nodes_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
    const size_t brackets = static_cast<size_t>(std::count(text.begin(), text.end(), '['));
    tree.properties_.reserve(brackets);
    tree.values_.reserve(brackets);
    SgfTreeSink sink(tree, text, static_cast<quint32>(text.data() - tree.bytes_.constData()));
    qsizetype count = 0;
    detail::read_trees(text, SgfReadOptions{}, -1, sink, count);
    sink.finish();
    tree.index_large_nodes();
    return tree;
}

namespace {

// Valid UTF-8 (ASCII runs are checked eight bytes at a time).
bool is_valid_utf8(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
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
