#pragma once
// The rendered pictures of the quick viewer by file path, least recently used first, holding at
// most `capacity` pictures (the oldest goes first).
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <list>
#include <utility>

namespace eklo::problems::dgr_viewer {

inline constexpr int PREVIEW_CACHE_SIZE = 32;

class PreviewCache {
public:
    explicit PreviewCache(int capacity = PREVIEW_CACHE_SIZE) : capacity_(capacity) {}

    // The picture of `path`, marked most recently used; nullptr when it is not held.
    const QImage *use(const QString &path);
    // Holds the picture as the most recently used one, dropping the oldest beyond the capacity.
    void put(const QString &path, const QImage &picture);
    void clear();
    int size() const { return int(order_.size()); }
    // The paths held, least recently used first.
    QStringList paths() const;

private:
    using Entry = std::pair<QString, QImage>;
    int capacity_;
    std::list<Entry> order_;
    QHash<QString, std::list<Entry>::iterator> index_;
};

} // namespace eklo::problems::dgr_viewer
