#include "eklo_shared/sgf/sgf_read_core.h"

#include <QHash>

#include <array>

namespace eklo::shared {

namespace {

bool is_space(char16_t c) {
    if (c < 128) return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f';
    return c == 0xFEFF || QChar(c).isSpace();
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_ascii_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool is_upper(char16_t c) { return c < 128 ? is_ascii_upper(c) : QChar(c).isUpper(); }

QStringView trimmed(QStringView s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && is_space(s[from].unicode())) ++from;
    while (to > from && is_space(s[to - 1].unicode())) --to;
    return s.mid(from, to - from);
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
        key = key * 16513 + static_cast<quint64>(n == 0 ? 0 : n == 1 ? 1 + value[0].unicode()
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

QString name_text(QStringView name) {
    return Interned::fits_name(name) ? interned().name(name) : name.toString();
}

// The "]" that closes the value whose "[" is at `from`, or the end of the text.
qsizetype value_close(QStringView s, qsizetype from) {
    qsizetype i = from + 1;
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        if (c == u']') return i;
        i += c == u'\\' ? 2 : 1;
    }
    return s.size();
}

qsizetype value_end(QStringView s, qsizetype from) { return qMin(value_close(s, from) + 1, s.size()); }

// At "[": the value up to the next unescaped "]" (or the end of the text); `i` ends past the "]".
QString read_value(QStringView s, qsizetype &i) {
    const qsizetype from = i + 1;
    const qsizetype to = value_close(s, i);
    i = qMin(to + 1, s.size());
    const QStringView v = s.mid(from, to - from);
    if (v.contains(u'\\')) return unescape_sgf_value(v);
    if (Interned::fits_value(v)) return interned().value(v);
    return v.toString();
}

// The lexer of one rule set over one text.
class Lexer {
public:
    Lexer(QStringView text, SgfNameRule names) : s_(text), n_(text.size()), names_(names) {}

    qsizetype i = 0;

    bool at_end() const { return i >= n_; }
    char16_t peek() const { return s_[i].unicode(); }
    QStringView text() const { return s_; }

    // Whether property text (an identifier with a value) starts here; `skip` is where the stray
    // text ends when it does not.
    bool property_text_at(qsizetype at, qsizetype &skip) const {
        qsizetype k = at;
        bool upper = false;
        if (names_ == SgfNameRule::Lenient) {
            while (k < n_ && is_ascii_letter(s_[k].unicode())) upper |= is_ascii_upper(s_[k++].unicode());
            skip = qMax(k, at + 1);
            while (k < n_ && is_space(s_[k].unicode())) ++k;
        } else {
            while (k < n_ && is_upper(s_[k].unicode())) ++k;
            upper = k > at;
            skip = qMax(k, at + 1);
        }
        return upper && k < n_ && s_[k] == u'[';
    }

    // One node from the current position up to an unbracketed ";", "(" or ")" (left in place).
    void read_node(SgfProperties &props) {
        if (names_ == SgfNameRule::Lenient) {
            if (!read_single_move_node(props)) read_lenient_node(props);
            return;
        }
        const qsizetype from = i;
        bool in_value = false;
        while (i < n_) {
            const char16_t c = s_[i].unicode();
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
        read_upper_case_properties(s_.mid(from, i - from), props);
    }

    // The rule of UpperCaseRun over one node's text: anything but an upper-case letter is skipped
    // character by character, so a value after a blank is stray text.
    static void read_upper_case_properties(QStringView s, SgfProperties &props) {
        qsizetype i = 0;
        while (i < s.size()) {
            if (!is_upper(s[i].unicode())) {
                ++i;
                continue;
            }
            const qsizetype name_from = i;
            while (i < s.size() && is_upper(s[i].unicode())) ++i;
            const QStringView name = s.mid(name_from, i - name_from);
            if (i >= s.size() || s[i] != u'[') continue;
            QStringList values;
            while (i < s.size() && s[i] == u'[') values.append(read_value(s, i));
            props.append(name_text(name), std::move(values));
        }
    }

    void skip_value() { i = value_end(s_, i); }

private:
    void read_lenient_node(SgfProperties &props) {
        char16_t name_buffer[16];
        while (i < n_) {
            const char16_t c = s_[i].unicode();
            if (c == u';' || c == u'(' || c == u')') return;
            if (is_ascii_letter(c)) {
                qsizetype name_length = 0;
                QString long_name;
                while (i < n_ && is_ascii_letter(s_[i].unicode())) {
                    const char16_t l = s_[i].unicode();
                    if (is_ascii_upper(l)) {
                        if (name_length < 16) name_buffer[name_length] = l;
                        else {
                            if (long_name.isEmpty()) long_name = QString(reinterpret_cast<const QChar *>(name_buffer), 16);
                            long_name += QChar(l);
                        }
                        ++name_length;
                    }
                    ++i;
                }
                skip_space();
                if (i >= n_ || s_[i] != u'[') continue; // an identifier without values is dropped
                QStringList values;
                while (i < n_ && s_[i] == u'[') {
                    values.append(read_value(s_, i));
                    skip_space();
                }
                if (name_length == 0) continue; // values of an all lower-case identifier
                if (name_length > 16) props.append(long_name, std::move(values));
                else props.append(name_text(QStringView(name_buffer, name_length)), std::move(values));
                continue;
            }
            if (c == u'[') {
                skip_value(); // a stray value
                continue;
            }
            ++i;
        }
    }

    // The common node of one identifier with one short plain value and nothing else ("B[pd]"),
    // read without building anything of its own. False, with the position unchanged, otherwise.
    bool read_single_move_node(SgfProperties &props) {
        qsizetype k = i;
        const qsizetype name_from = k;
        while (k < n_ && is_ascii_upper(s_[k].unicode()) && k - name_from < 7) ++k;
        const qsizetype name_to = k;
        if (name_to == name_from || k >= n_ || s_[k] != u'[') return false;
        const qsizetype value_from = ++k;
        while (k < n_ && k - value_from <= 2 && s_[k] != u']' && s_[k] != u'\\') ++k;
        if (k >= n_ || s_[k] != u']') return false;
        const qsizetype value_to = k++;
        while (k < n_ && is_space(s_[k].unicode())) ++k;
        if (k < n_ && s_[k] != u';' && s_[k] != u'(' && s_[k] != u')') return false;
        if (!interned().shared_node(s_.mid(name_from, name_to - name_from), s_.mid(value_from, value_to - value_from),
                                    props))
            return false;
        i = k;
        return true;
    }

    void skip_space() {
        while (i < n_ && is_space(s_[i].unicode())) ++i;
    }

    QStringView s_;
    qsizetype n_;
    SgfNameRule names_;
};

class TreeBuilder {
public:
    TreeBuilder(QStringView text, const SgfReadOptions &options) : lex_(text, options.names), options_(options) {}

    bool too_deep = false;

    // One game tree from the "(" at the position (or, `implicit`, from the position as if a "("
    // stood before it). Null when the tree holds no node. An unclosed tree ends with the text.
    std::unique_ptr<SGFNode> read_tree(bool implicit) {
        std::unique_ptr<SGFNode> root;
        SGFNode *current = nullptr;
        std::vector<SGFNode *> open;
        if (!implicit) ++lex_.i;
        auto new_node = [&]() {
            auto node = std::make_unique<SGFNode>();
            lex_.read_node(node->properties);
            if (!root) {
                root = std::move(node);
                current = root.get();
            } else {
                current = current->add_child(std::move(node));
            }
        };
        while (!lex_.at_end()) {
            const char16_t c = lex_.peek();
            if (c == u';') {
                ++lex_.i;
                new_node();
            } else if (c == u'(') {
                ++lex_.i;
                if (!current) continue;
                if (options_.max_tree_depth > 0 && static_cast<qsizetype>(open.size()) + 1 >= options_.max_tree_depth) {
                    too_deep = true;
                    return nullptr;
                }
                open.push_back(current);
            } else if (c == u')') {
                ++lex_.i;
                if (open.empty()) return root;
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
        return root;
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
    Lexer lex_;
    SgfReadOptions options_;
};

// Whether the text is a sequence of nodes without an opening "(": property text comes before it.
bool starts_without_parenthesis(QStringView text) {
    for (QChar c : text) {
        if (c == u'(') return false;
        if (c == u'[') return true;
    }
    return false;
}

} // namespace

QString unescape_sgf_value(QStringView v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype k = 0; k < v.size(); ++k) {
        if (v[k] != u'\\') {
            out += v[k];
            continue;
        }
        if (++k >= v.size()) break;
        const QChar c = v[k];
        if (c == u'\n' || c == u'\r') {
            // A soft line break: the pair LF CR or CR LF goes with it.
            if (k + 1 < v.size() && (v[k + 1] == u'\n' || v[k + 1] == u'\r') && v[k + 1] != c) ++k;
            continue;
        }
        out += c;
    }
    return out;
}

SgfProperties read_sgf_properties(QStringView node_text, SgfNameRule names) {
    SgfProperties props;
    if (names == SgfNameRule::UpperCaseRun) {
        Lexer::read_upper_case_properties(node_text, props);
        return props;
    }
    Lexer lex(node_text, names);
    while (!lex.at_end()) {
        lex.read_node(props);
        if (!lex.at_end()) ++lex.i; // structure characters are stray here
    }
    return props;
}

std::vector<std::unique_ptr<SGFNode>> read_sgf_trees(QStringView sgf_text, const SgfReadOptions &options,
                                                     qsizetype max_trees) {
    std::vector<std::unique_ptr<SGFNode>> roots;
    const QStringView text = trimmed(sgf_text);
    if (text.isEmpty()) return roots;
    TreeBuilder builder(text, options);
    bool implicit = starts_without_parenthesis(text);
    while (max_trees < 0 || static_cast<qsizetype>(roots.size()) < max_trees) {
        if (!implicit && !builder.seek_tree()) break;
        auto root = builder.read_tree(implicit);
        implicit = false;
        if (builder.too_deep) {
            roots.clear();
            if (auto linear = read_sgf_linear(text, options.names)) roots.push_back(std::move(linear));
            return roots;
        }
        if (root) roots.push_back(std::move(root));
    }
    return roots;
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

} // namespace eklo::shared
