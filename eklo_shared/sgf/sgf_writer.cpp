#include "eklo_shared/sgf/sgf_writer.h"

#include <algorithm>

namespace eklo::shared {

QString escape_sgf_value(QStringView value) {
    QString out;
    out.reserve(value.size() + 2);
    for (QChar c : value) {
        if (c == u'\\' || c == u']') out += u'\\';
        out += c;
    }
    return out;
}

namespace {

// The text is written into one buffer that grows ahead of it, value by value, with no string of its
// own per property: a large tree written by appending to a string cost a third of a problem
// import's time once records merged into it. One pass over the tree: the nodes are read once.
const QStringList UTF8_CHARSET{QStringLiteral("UTF-8")};
constexpr QStringView UTF8_DECLARATION = u"CA[UTF-8]";

class TextWriter {
public:
    // Writes after what `out` holds; finish() cuts it to what was written.
    explicit TextWriter(QString &out) : out_(out), written_(out.size()) {}

    void put(QChar c) {
        room(1);
        *at_++ = c;
    }
    void put(QStringView text) {
        room(text.size());
        for (QChar c : text) bits_ |= c.unicode();
        at_ = std::copy(text.begin(), text.end(), at_);
    }
    // "[value]" with a backslash before each "\" and "]".
    void put_value(QStringView value) {
        room(2 * value.size() + 2);
        *at_++ = u'[';
        for (QChar c : value) {
            const char16_t u = c.unicode();
            bits_ |= u;
            if (u == u'\\' || u == u']') *at_++ = u'\\';
            *at_++ = c;
        }
        *at_++ = u']';
    }
    qsizetype size() const { return written_ + (at_ - begin_); }
    bool ascii() const { return bits_ < 128; }
    void finish() {
        if (begin_) out_.resize(size()); // a string never grown is left as it was, null or not
    }

private:
    void room(qsizetype n) {
        if (end_ - at_ >= n) return;
        written_ = size();
        out_.resize(std::max({written_ + n, 2 * out_.size(), qsizetype(1024)}));
        begin_ = at_ = out_.data() + written_;
        end_ = out_.data() + out_.size();
    }

    QString &out_;
    qsizetype written_; // characters before begin_
    QChar *begin_ = nullptr, *at_ = nullptr, *end_ = nullptr;
    char16_t bits_ = 0; // every character written ORed: 128 or more when one is outside ASCII
};

// A root's CA names the charset the text is written in: the tree is Unicode and files are UTF-8.
const QStringList &written_values(const SgfProperty &p, bool root) {
    return root && p.name == u"CA" ? UTF8_CHARSET : p.values;
}

void write_properties(TextWriter &w, const SgfProperties &properties, bool root) {
    for (const SgfProperty &p : properties) {
        const QStringList &values = written_values(p, root);
        if (values.isEmpty()) continue;
        w.put(p.name);
        for (const QString &v : values) w.put_value(v);
    }
}

// Writes the tree; returns where the root's properties end when the root has no CA, else -1.
// `as_root` false: the node is written as the only child of another, without parentheses.
qsizetype write_tree(TextWriter &w, const SgfNodeView &root, bool as_root = true) {
    qsizetype undeclared_root_end = -1;
    struct Item {
        const SgfNodeView *node; // null: close a variation
        bool opens;
    };
    std::vector<Item> stack{{&root, as_root}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (!item.node) {
            w.put(u')');
            continue;
        }
        if (item.opens) w.put(u'(');
        w.put(u';');
        const bool is_root = as_root && item.node == &root;
        write_properties(w, item.node->node_properties(), is_root);
        if (is_root && !item.node->node_properties().contains(u"CA")) undeclared_root_end = w.size();
        const qsizetype n = item.node->child_count();
        if (n == 1) {
            stack.push_back({&item.node->child_view(0), false});
        } else {
            for (qsizetype k = n - 1; k >= 0; --k) {
                stack.push_back({nullptr, false});
                stack.push_back({&item.node->child_view(k), true});
            }
        }
    }
    if (as_root) w.put(u')');
    return undeclared_root_end;
}

// Text outside ASCII written as UTF-8 without a CA reads as Latin-1 (the default) elsewhere: every
// root without one declares UTF-8, at the end of its properties.
QString write_trees(const std::vector<const SgfNodeView *> &roots) {
    QString out;
    TextWriter w(out);
    std::vector<qsizetype> undeclared_root_ends;
    for (const SgfNodeView *root : roots) undeclared_root_ends.push_back(write_tree(w, *root));
    w.finish();
    if (w.ascii()) return out;
    for (auto it = undeclared_root_ends.rbegin(); it != undeclared_root_ends.rend(); ++it) {
        if (*it >= 0) out.insert(*it, UTF8_DECLARATION);
    }
    return out;
}

} // namespace

void append_sgf_properties(QString &out, const SgfProperties &properties) {
    TextWriter w(out);
    write_properties(w, properties, false);
    w.finish();
}

QString write_sgf_properties(const SgfProperties &properties) {
    QString out;
    append_sgf_properties(out, properties);
    return out;
}

QString write_sgf(const SgfNodeView &root) { return write_trees({&root}); }

QString write_sgf_node(const SgfNodeView &node, bool root, bool *ascii) {
    QString out;
    TextWriter w(out);
    w.put(u';');
    write_properties(w, node.node_properties(), root);
    w.finish();
    if (ascii) *ascii = w.ascii();
    return out;
}

QString write_sgf_line(const SgfNodeView &node, bool *ascii) {
    QString out;
    TextWriter w(out);
    write_tree(w, node, false);
    w.finish();
    if (ascii) *ascii = w.ascii();
    return out;
}

QString write_sgf_collection(const std::vector<std::unique_ptr<SGFNode>> &roots) {
    std::vector<const SgfNodeView *> present;
    for (const auto &root : roots)
        if (root) present.push_back(root.get());
    return write_trees(present);
}

QString sgf_size_value(int width, int height) {
    return width == height ? QString::number(width) : QStringLiteral("%1:%2").arg(width).arg(height);
}

QString sgf_root_header(int width, int height) {
    return QStringLiteral("FF[4]GM[1]CA[UTF-8]SZ[%1]").arg(sgf_size_value(width, height));
}

} // namespace eklo::shared
