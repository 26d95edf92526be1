/*
 * Holds pictures in a list ordered by use, with a hash from path to list position so that a lookup
 * does not walk the list. Both change together: each list entry has one hash entry pointing at it.
 */
#include "eklo_problems/dgr_viewer/preview_cache.h"

namespace eklo::problems::dgr_viewer {

const QImage *PreviewCache::use(const QString &path) {
    const auto found = index_.constFind(path);
    if (found == index_.constEnd()) return nullptr;
    // splice relinks the node without copying it, so the iterator stored in index_ stays valid.
    order_.splice(order_.end(), order_, found.value());
    return &found.value()->second;
}

void PreviewCache::put(const QString &path, const QImage &picture) {
    if (const auto found = index_.constFind(path); found != index_.constEnd()) {
        found.value()->second = picture;
        order_.splice(order_.end(), order_, found.value());
    } else {
        order_.emplace_back(path, picture);
        index_.insert(path, std::prev(order_.end()));
    }
    while (int(order_.size()) > capacity_) {
        // The key is read from the front entry, so this comes before pop_front.
        index_.remove(order_.front().first);
        order_.pop_front();
    }
}

void PreviewCache::clear() {
    order_.clear();
    index_.clear();
}

QStringList PreviewCache::paths() const {
    QStringList out;
    out.reserve(qsizetype(order_.size()));
    for (const Entry &entry : order_) out << entry.first;
    return out;
}

} // namespace eklo::problems::dgr_viewer
