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

void append_sgf_properties(QString &out, const SgfProperties &properties) {
    for (const SgfProperty &p : properties) {
        if (p.values.isEmpty()) continue;
        out += p.name;
        for (const QString &v : p.values) {
            out += u'[';
            if (v.contains(u'\\') || v.contains(u']')) out += escape_sgf_value(v);
            else out += v;
            out += u']';
        }
    }
}

QString write_sgf_properties(const SgfProperties &properties) {
    QString out;
    append_sgf_properties(out, properties);
    return out;
}

namespace {

// The tree is written as Unicode text and files as UTF-8, so a root's CA names that charset (a root
// without one gets it later when the text is not ASCII: declare_utf8).
void append_root_properties(QString &out, const SgfProperties &properties) {
    const QStringList *ca = properties.find(u"CA");
    if (!ca || *ca == QStringList{QStringLiteral("UTF-8")}) {
        append_sgf_properties(out, properties);
        return;
    }
    SgfProperties own = properties;
    own.set(QStringLiteral("CA"), {QStringLiteral("UTF-8")});
    append_sgf_properties(out, own);
}

// Writes the tree; returns where the root's properties end when the root has no CA, else -1.
qsizetype append_tree(QString &out, const SgfNodeView &root) {
    qsizetype undeclared_root_end = -1;
    struct Item {
        const SgfNodeView *node; // null: close a variation
        bool opens;
    };
    std::vector<Item> stack{{&root, true}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (!item.node) {
            out += u')';
            continue;
        }
        if (item.opens) out += u'(';
        out += u';';
        if (item.node == &root) {
            append_root_properties(out, item.node->node_properties());
            if (!item.node->node_properties().contains(u"CA")) undeclared_root_end = out.size();
        } else {
            append_sgf_properties(out, item.node->node_properties());
        }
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
    out += u')';
    return undeclared_root_end;
}

// Text outside ASCII written as UTF-8 without a CA reads as Latin-1 (the default) elsewhere: every
// root without one declares UTF-8, at the end of its properties.
void declare_utf8(QString &out, const std::vector<qsizetype> &undeclared_root_ends) {
    if (std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c.unicode() < 128; })) return;
    for (auto it = undeclared_root_ends.rbegin(); it != undeclared_root_ends.rend(); ++it) {
        if (*it >= 0) out.insert(*it, QStringLiteral("CA[UTF-8]"));
    }
}

} // namespace

QString write_sgf(const SgfNodeView &root) {
    QString out;
    const qsizetype undeclared_root_end = append_tree(out, root);
    declare_utf8(out, {undeclared_root_end});
    return out;
}

QString write_sgf_collection(const std::vector<std::unique_ptr<SGFNode>> &roots) {
    QString out;
    std::vector<qsizetype> undeclared;
    for (const auto &root : roots) {
        if (root) undeclared.push_back(append_tree(out, *root));
    }
    declare_utf8(out, undeclared);
    return out;
}

QString sgf_size_value(int width, int height) {
    return width == height ? QString::number(width) : QStringLiteral("%1:%2").arg(width).arg(height);
}

QString sgf_root_header(int width, int height) {
    return QStringLiteral("FF[4]GM[1]CA[UTF-8]SZ[%1]").arg(sgf_size_value(width, height));
}

} // namespace eklo::shared
