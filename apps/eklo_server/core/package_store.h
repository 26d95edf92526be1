#pragma once
// The book packages the server hands out: files "Eklo_Book_<id>.eklo-book" (or "<id>.eklo-book")
// in one folder. Digests are computed once per file version (size and modification time).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>
#include <set>

namespace eklo::server {

struct PackageInfo {
    qint64 book_id = 0;
    QString path;
    qint64 size = 0;
    QString sha256;
};

class PackageStore {
public:
    explicit PackageStore(QString dir); // an empty dir: no packages

    static QString file_name(qint64 book_id); // "Eklo_Book_<id>.eklo-book"

    bool has_package(qint64 book_id) const;
    std::set<qint64> book_ids() const;
    // The package with its size and SHA-256, or nothing; OSError when the file cannot be read.
    std::optional<PackageInfo> info(qint64 book_id);

private:
    std::optional<QString> path_of(qint64 book_id) const;

    QString dir_;
    struct Cached {
        qint64 size = 0;
        QDateTime modified;
        QString sha256;
    };
    std::mutex mutex_;
    QHash<QString, Cached> digests_;
};

} // namespace eklo::server
