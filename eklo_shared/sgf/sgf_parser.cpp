#include "eklo_shared/sgf/sgf_parser.h"

#include "eklo_shared/sgf/move_numbering.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/multilingual_text.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QHash>

#include <array>

namespace eklo::shared {

namespace {

bool is_space(char16_t c) {
    if (c < 128) return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f';
    return c == 0xFEFF || QChar(c).isSpace();
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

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
    static bool fits_name(QStringView v) { return v.size() <= 6; }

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

QString unescape(QStringView v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype k = 0; k < v.size(); ++k) {
        if (v[k] == u'\\') {
            if (++k < v.size()) out += v[k];
            continue;
        }
        out += v[k];
    }
    return out;
}

class Reader {
public:
    Reader(QStringView text, const SgfReadOptions &options) : s_(text), n_(text.size()), options_(options) {}

    qsizetype position() const { return i_; }
    void seek(qsizetype i) { i_ = i; }
    bool at_end() const { return i_ >= n_; }
    QChar peek() const { return s_[i_]; }

    // Reads one node's properties from the current position up to an unbracketed ";", "(" or ")".
    void read_node(SgfProperties &props) {
        char16_t name_buffer[16];
        while (i_ < n_) {
            const char16_t c = s_[i_].unicode();
            if (c == u';' || c == u'(' || c == u')') return;
            if (is_ascii_letter(c)) {
                qsizetype name_length = 0;
                QString long_name;
                while (i_ < n_ && is_ascii_letter(s_[i_].unicode())) {
                    const char16_t l = s_[i_].unicode();
                    if (l >= u'A' && l <= u'Z') {
                        if (name_length < 16) name_buffer[name_length] = l;
                        else {
                            if (long_name.isEmpty()) long_name = QString(reinterpret_cast<const QChar *>(name_buffer), 16);
                            long_name += QChar(l);
                        }
                        ++name_length;
                    }
                    ++i_;
                }
                skip_space();
                if (i_ >= n_ || s_[i_] != u'[') continue; // an identifier without values is dropped
                QStringList values;
                while (i_ < n_ && s_[i_] == u'[') {
                    values.append(read_value());
                    skip_space();
                }
                if (name_length == 0) continue; // values of an all lower-case identifier
                if (name_length > 16) {
                    props.append(long_name, std::move(values));
                    continue;
                }
                const QStringView name(name_buffer, name_length);
                if (Interned::fits_name(name)) props.append(interned().name(name), std::move(values));
                else props.append(name.toString(), std::move(values));
                continue;
            }
            if (c == u'[') {
                read_value(); // a stray value
                continue;
            }
            ++i_;
        }
    }

    // The common node of one identifier with one short plain value and nothing else ("B[pd]"),
    // read without building anything of its own. False, with the position unchanged, otherwise.
    bool read_single_move_node(SgfProperties &props) {
        qsizetype k = i_;
        const qsizetype name_from = k;
        while (k < n_ && s_[k].unicode() >= u'A' && s_[k].unicode() <= u'Z' && k - name_from < 7) ++k;
        const qsizetype name_to = k;
        if (name_to == name_from || k >= n_ || s_[k] != u'[') return false;
        const qsizetype value_from = ++k;
        while (k < n_ && k - value_from <= 2 && s_[k] != u']' && s_[k] != u'\\') ++k;
        if (k >= n_ || s_[k] != u']') return false;
        const qsizetype value_to = k++;
        while (k < n_ && is_space(s_[k].unicode())) ++k;
        if (k < n_ && s_[k] != u';' && s_[k] != u'(' && s_[k] != u')') return false;
        if (!interned().shared_node(s_.mid(name_from, name_to - name_from), s_.mid(value_from, value_to - value_from), props))
            return false;
        i_ = k;
        return true;
    }

    // At "[": the value up to the next unescaped "]" (or the end of the text), escapes removed.
    QString read_value() {
        ++i_;
        const qsizetype from = i_;
        bool escaped = false;
        while (i_ < n_) {
            const char16_t c = s_[i_].unicode();
            if (c == u']') break;
            if (c == u'\\') {
                escaped = true;
                i_ += 2;
                continue;
            }
            ++i_;
        }
        const qsizetype to = qMin(i_, n_);
        i_ = qMin(i_ + 1, n_);
        const QStringView v = s_.mid(from, to - from);
        if (escaped) return unescape(v);
        if (Interned::fits_value(v)) return interned().value(v);
        return v.toString();
    }

    void skip_space() {
        while (i_ < n_ && is_space(s_[i_].unicode())) ++i_;
    }

    // True when the last read_tree met text outside any node (property text right after "(" or
    // after ")"): the text is not a well-formed game tree and its flat reading is used instead.
    bool failed() const { return failed_; }

    bool implicit_node_here() const {
        return options_.implicit_move_nodes && i_ < n_ && (s_[i_] == u'B' || s_[i_] == u'W');
    }

    // At "(": one game tree, read with an explicit stack. The nodes of a sequence become a chain of
    // first children; a sub-tree hangs under the node before it. Returns null when the tree holds
    // no node. An unclosed tree ends with the text. Text outside the nodes sets failed() and is
    // skipped, so the position still ends after the tree.
    std::unique_ptr<SGFNode> read_tree() {
        failed_ = false;
        std::unique_ptr<SGFNode> root;
        SGFNode *current = nullptr;
        std::vector<SGFNode *> open{nullptr};
        ++i_;
        auto new_node = [&]() {
            auto node = std::make_unique<SGFNode>();
            if (!read_single_move_node(node->properties)) read_node(node->properties);
            if (!root) {
                root = std::move(node);
                current = root.get();
            } else {
                current = current->add_child(std::move(node));
            }
        };
        if (implicit_node_here()) new_node();
        while (i_ < n_) {
            const char16_t c = s_[i_].unicode();
            if (c == u';') {
                ++i_;
                new_node();
            } else if (c == u'(') {
                ++i_;
                if (current) open.push_back(current);
                if (implicit_node_here() && current) new_node();
            } else if (c == u')') {
                ++i_;
                current = open.back();
                open.pop_back();
                if (open.empty()) return root;
            } else if (c == u'[') {
                failed_ = true;
                read_value();
            } else {
                if (!is_space(c)) failed_ = true;
                ++i_;
            }
        }
        return root;
    }

    // Moves to the next "(" outside bracketed values; false at the end of the text.
    bool seek_tree() {
        while (i_ < n_) {
            const char16_t c = s_[i_].unicode();
            if (c == u'(') return true;
            if (c == u'[') read_value();
            else ++i_;
        }
        return false;
    }

private:
    QStringView s_;
    qsizetype n_;
    qsizetype i_ = 0;
    SgfReadOptions options_;
    bool failed_ = false;
};

// Where the first game tree starts: at the text's "(", or past a leading text that holds no node
// and no value (a title line, a mail header); -1 when the text must be read flat.
qsizetype first_tree_start(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'(') return i;
        if (c == u';' || c == u'[') return -1;
    }
    return -1;
}

// The flat reading: one line of nodes, a node for every piece cut at ";" outside values.
// Parentheses are not structure here; pieces without properties are left out.
std::unique_ptr<SGFNode> read_flat(QStringView text) {
    std::unique_ptr<SGFNode> root;
    SGFNode *last = nullptr;
    auto add_piece = [&](QStringView piece) {
        SgfProperties props = SGFParser::parse_properties(piece);
        if (props.empty()) return;
        if (!root) {
            root = std::make_unique<SGFNode>(std::move(props));
            last = root.get();
        } else {
            last = last->add_child(std::move(props));
        }
    };
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'[') {
            ++i;
            while (i < text.size() && text[i] != u']') i += text[i] == u'\\' ? 2 : 1;
        } else if (c == u';') {
            add_piece(text.mid(from, i - from));
            from = i + 1;
        }
    }
    if (from < text.size()) add_piece(text.mid(from));
    return root;
}

} // namespace

int first_sgf_size(QStringView text) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(u"SZ[", from);
        if (at < 0) return 19;
        from = at + 3;
        qsizetype i = from;
        while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') ++i;
        if (i == from) continue;
        qsizetype end = i;
        if (end < text.size() && text[end] == u':') {
            qsizetype j = end + 1;
            while (j < text.size() && text[j].unicode() >= u'0' && text[j].unicode() <= u'9') ++j;
            if (j == end + 1) continue;
            end = j;
        }
        if (end >= text.size() || text[end] != u']') continue;
        bool ok = false;
        const int size = text.mid(from, i - from).toInt(&ok);
        if (ok) return size;
    }
}

namespace {

// Root-to-leaf lines depth first: the first is the main line (the first child at every branching),
// the others are the variations, each with its moves from the start. Comments come in the same
// walk order, each numbered by the moves on its line up to and including its node.
class VariationWalk {
public:
    VariationWalk(const SgfNodeView &root, const QString &language, qsizetype budget)
        : language_(language), budget_(budget) {
        run(root);
    }

    QList<SgfMove> main_line;
    QList<QList<SgfMove>> lines;
    QList<SgfComment> comments;
    bool truncated = false;

private:
    void visit(const SgfNodeView &node, QList<SgfMove> &line) {
        const SgfProperties &props = node.node_properties();
        const QStringList *move = props.find(u"B");
        bool black = true;
        if (!move) {
            move = props.find(u"W");
            black = false;
        }
        if (move) {
            static const QString B = QStringLiteral("B");
            static const QString W = QStringLiteral("W");
            line.append({black ? B : W, move->value(0), static_cast<int>(line.size()) + 1});
        }
        if (const QStringList *c = props.find(u"C"); c && !c->isEmpty()) {
            comments.append({static_cast<int>(line.size()), comment_for_language(c->first(), language_)});
        }
    }

    void run(const SgfNodeView &root) {
        struct Frame {
            const SgfNodeView *node;
            qsizetype next;
            qsizetype line_before;
        };
        QList<SgfMove> line;
        bool have_main = false;
        visit(root, line);
        std::vector<Frame> stack{{&root, 0, 0}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            const qsizetype count = top.node->child_count();
            if (count == 0) {
                if (!have_main) {
                    main_line = line;
                    have_main = true;
                } else if (budget_ - line.size() >= 0) {
                    budget_ -= line.size();
                    lines.append(line);
                } else {
                    truncated = true;
                }
            }
            if (top.next < count) {
                const SgfNodeView &child = top.node->child_view(top.next++);
                const qsizetype before = line.size();
                visit(child, line);
                stack.push_back({&child, 0, before});
                continue;
            }
            line.resize(top.line_before);
            stack.pop_back();
        }
    }

    const QString &language_;
    qsizetype budget_;
};

void collect_marks(const SGFNode &root, QList<SgfMark> &marks) {
    static const QString TYPES[4] = {QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"), QStringLiteral("MA")};
    QStringList points[4];
    QList<SgfMark> labels;
    std::vector<const SGFNode *> stack{&root};
    while (!stack.empty()) {
        const SGFNode *node = stack.back();
        stack.pop_back();
        for (int k = 0; k < 4; ++k) {
            if (const QStringList *v = node->properties.find(TYPES[k])) points[k].append(*v);
        }
        if (const QStringList *lb = node->properties.find(u"LB")) {
            for (const QString &value : *lb) {
                const qsizetype colon = value.indexOf(u':');
                if (colon < 0) continue;
                labels.append({QStringLiteral("LB"), {value.left(colon)}, value.mid(colon + 1)});
            }
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    for (int k = 0; k < 4; ++k) {
        points[k].removeAll(QString(""));
        if (!points[k].isEmpty()) marks.append({TYPES[k], points[k], QString()});
    }
    marks.append(labels);
}

} // namespace

SgfProperties SGFParser::parse_properties(QStringView node_text) {
    SgfProperties props;
    Reader reader(node_text, {});
    while (!reader.at_end()) {
        reader.read_node(props);
        if (!reader.at_end()) reader.seek(reader.position() + 1); // structure characters are stray here
    }
    return props;
}

std::unique_ptr<SGFNode> SGFParser::parse_tree(QStringView sgf_text, const SgfReadOptions &options) const {
    const QStringView text = trimmed(sgf_text);
    if (text.isEmpty()) return nullptr;
    const qsizetype start = first_tree_start(text);
    if (start < 0) return read_flat(text);
    Reader reader(text, options);
    reader.seek(start);
    auto root = reader.read_tree();
    if (reader.failed()) return read_flat(text.mid(start, reader.position() - start));
    return root ? std::move(root) : read_flat(text);
}

std::vector<std::unique_ptr<SGFNode>> SGFParser::parse_collection(QStringView sgf_text,
                                                                  const SgfReadOptions &options) const {
    std::vector<std::unique_ptr<SGFNode>> roots;
    const QStringView text = trimmed(sgf_text);
    if (text.isEmpty()) return roots;
    const qsizetype start = first_tree_start(text);
    if (start < 0) {
        if (auto root = read_flat(text)) roots.push_back(std::move(root));
        return roots;
    }
    Reader reader(text, options);
    reader.seek(start);
    while (reader.seek_tree()) {
        const qsizetype from = reader.position();
        auto root = reader.read_tree();
        if (reader.failed()) root = read_flat(text.mid(from, reader.position() - from));
        if (root) roots.push_back(std::move(root));
    }
    if (roots.empty()) {
        if (auto root = read_flat(text)) roots.push_back(std::move(root));
    }
    return roots;
}

SgfParseResult SGFParser::parse(const QString &sgf_text) const {
    SgfParseResult result;
    result.move_number_start = extract_move_number_start(sgf_text);
    result.size = first_sgf_size(sgf_text);
    result.root = parse_tree(sgf_text);
    if (!result.root) return result;
    const SGFNode &root = *result.root;
    const auto [width, height] = lenient_sgf_size(root);
    for (const QPoint &p : sgf::expand_points(root.properties.value(u"AB"), width, height)) {
        result.black_stones.append(sgf::point_text(p));
    }
    for (const QPoint &p : sgf::expand_points(root.properties.value(u"AW"), width, height)) {
        result.white_stones.append(sgf::point_text(p));
    }
    collect_marks(root, result.marks);
    const QString root_mn = root.properties.first(u"MN");
    if (!root_mn.isNull()) result.move_number_start = coerce_move_number_start(QStringView(root_mn), result.move_number_start);
    VariationWalk walk(root, language, max_variation_moves);
    result.moves = std::move(walk.main_line);
    int number = 0;
    for (QList<SgfMove> &line : walk.lines) result.variations.append({++number, 0, std::move(line)});
    result.comments = std::move(walk.comments);
    result.variations_truncated = walk.truncated;
    return result;
}

} // namespace eklo::shared
