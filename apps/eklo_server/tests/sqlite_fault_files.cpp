/*
 * Puts a layer over SQLite's default file system that can act as a full disk or a read-only file
 * for one folder. The constructor registers it as the default, so connections opened afterwards
 * pass through x_open, which places the layer's own file record before the base file. Calls are
 * then handed to the base, except that x_write may refuse growth and x_open may take away write
 * access, as the owner's full() and read_only() say at that moment. Connections opened through the
 * layer must be closed before the owner is destroyed, since their files point into it.
 */
#include "apps/eklo_server/tests/sqlite_fault_files.h"

#include "apps/eklo_server/core/sqlite_memory_statistics.h"

#include <QDir>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace eklo::server::test {

// SQLite keeps the address of vfs while it is registered, so the layer lives on the heap and must
// not move. Its pAppData points back to the layer.
struct SqliteFaultFiles::Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs *base = nullptr;
    std::string folder;
    SqliteFaultFiles *owner = nullptr;
};

namespace {

// The layer's file: its own methods first, the base file system's file right after it.
struct FaultFile {
    // Must stay the first member: SQLite hands over a sqlite3_file pointer, which fault() casts to
    // the whole record.
    sqlite3_file head;
    SqliteFaultFiles::Layer *layer;
    bool watched;
    // The base file starts right behind this record. With 8-byte pointers the record takes 8 + 8 +
    // 1 bytes, padded to 24, so the base file begins at byte 24.
    sqlite3_file *base() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

FaultFile *fault(sqlite3_file *f) { return reinterpret_cast<FaultFile *>(f); }
sqlite3_file *base(sqlite3_file *f) { return fault(f)->base(); }

int x_close(sqlite3_file *f) { return base(f)->pMethods ? base(f)->pMethods->xClose(base(f)) : SQLITE_OK; }
int x_read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    return base(f)->pMethods->xRead(base(f), data, amount, offset);
}
int x_truncate(sqlite3_file *f, sqlite3_int64 size) { return base(f)->pMethods->xTruncate(base(f), size); }
int x_sync(sqlite3_file *f, int flags) { return base(f)->pMethods->xSync(base(f), flags); }
int x_file_size(sqlite3_file *f, sqlite3_int64 *size) { return base(f)->pMethods->xFileSize(base(f), size); }
int x_lock(sqlite3_file *f, int level) { return base(f)->pMethods->xLock(base(f), level); }
int x_unlock(sqlite3_file *f, int level) { return base(f)->pMethods->xUnlock(base(f), level); }
int x_check_reserved(sqlite3_file *f, int *out) { return base(f)->pMethods->xCheckReservedLock(base(f), out); }
int x_control(sqlite3_file *f, int op, void *arg) { return base(f)->pMethods->xFileControl(base(f), op, arg); }
int x_sector_size(sqlite3_file *f) { return base(f)->pMethods->xSectorSize(base(f)); }
int x_device(sqlite3_file *f) { return base(f)->pMethods->xDeviceCharacteristics(base(f)); }
int x_shm_map(sqlite3_file *f, int page, int size, int extend, void volatile **out) {
    return base(f)->pMethods->xShmMap(base(f), page, size, extend, out);
}
int x_shm_lock(sqlite3_file *f, int offset, int n, int flags) {
    return base(f)->pMethods->xShmLock(base(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file *f) { base(f)->pMethods->xShmBarrier(base(f)); }
int x_shm_unmap(sqlite3_file *f, int remove) { return base(f)->pMethods->xShmUnmap(base(f), remove); }
int x_fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
    return base(f)->pMethods->xFetch(base(f), offset, amount, out);
}
int x_unfetch(sqlite3_file *f, sqlite3_int64 offset, void *p) {
    return base(f)->pMethods->xUnfetch(base(f), offset, p);
}

bool full(const FaultFile *f);

int x_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (full(fault(f))) {
        sqlite3_int64 size = 0;
        // Only growth fails, as on a full disk. In a file of 8192 bytes, 4096 bytes at offset 4096
        // end at 8192 and are written; the same at offset 8192 would end at 12288 and give
        // SQLITE_FULL. A size that cannot be read counts as full too.
        if (base(f)->pMethods->xFileSize(base(f), &size) != SQLITE_OK || offset + amount > size) return SQLITE_FULL;
    }
    return base(f)->pMethods->xWrite(base(f), data, amount, offset);
}

// The entries go by position. Version 3 promises SQLite the shared memory and fetch methods, so
// the base file's methods must have them as well.
const sqlite3_io_methods methods = {3,           x_close,   x_read,     x_write,          x_truncate,  x_sync,
                                    x_file_size, x_lock,    x_unlock,   x_check_reserved, x_control,   x_sector_size,
                                    x_device,    x_shm_map, x_shm_lock, x_shm_barrier,    x_shm_unmap, x_fetch,
                                    x_unfetch};

SqliteFaultFiles::Layer *layer_of(sqlite3_vfs *vfs) { return static_cast<SqliteFaultFiles::Layer *>(vfs->pAppData); }

int x_open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *out_flags);

int x_delete(sqlite3_vfs *vfs, const char *name, int sync) {
    // The base gets its own vfs pointer, not the layer's, because its functions look for their own
    // data there; the calls below do the same.
    return layer_of(vfs)->base->xDelete(layer_of(vfs)->base, name, sync);
}
int x_access(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
    return layer_of(vfs)->base->xAccess(layer_of(vfs)->base, name, flags, out);
}
int x_full_pathname(sqlite3_vfs *vfs, const char *name, int n, char *out) {
    return layer_of(vfs)->base->xFullPathname(layer_of(vfs)->base, name, n, out);
}
void *x_dl_open(sqlite3_vfs *vfs, const char *name) { return layer_of(vfs)->base->xDlOpen(layer_of(vfs)->base, name); }
void x_dl_error(sqlite3_vfs *vfs, int n, char *out) { layer_of(vfs)->base->xDlError(layer_of(vfs)->base, n, out); }
void (*x_dl_sym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
    return layer_of(vfs)->base->xDlSym(layer_of(vfs)->base, handle, symbol);
}
void x_dl_close(sqlite3_vfs *vfs, void *handle) { layer_of(vfs)->base->xDlClose(layer_of(vfs)->base, handle); }
int x_randomness(sqlite3_vfs *vfs, int n, char *out) {
    return layer_of(vfs)->base->xRandomness(layer_of(vfs)->base, n, out);
}
int x_sleep(sqlite3_vfs *vfs, int micro) { return layer_of(vfs)->base->xSleep(layer_of(vfs)->base, micro); }
int x_current_time(sqlite3_vfs *vfs, double *out) {
    return layer_of(vfs)->base->xCurrentTime(layer_of(vfs)->base, out);
}
int x_last_error(sqlite3_vfs *vfs, int n, char *out) {
    return layer_of(vfs)->base->xGetLastError(layer_of(vfs)->base, n, out);
}
int x_current_time_int64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
    return layer_of(vfs)->base->xCurrentTimeInt64(layer_of(vfs)->base, out);
}

} // namespace

namespace {

// Asked anew at each write, so a test can fill the disk while a connection is open.
bool full(const FaultFile *f) { return f->watched && f->layer->owner->full(); }

int x_open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *out_flags) {
    SqliteFaultFiles::Layer *layer = layer_of(vfs);
    FaultFile *f = fault(file);
    // SQLite closes a file after a failed open only if its methods are set, so they stay null
    // until the base file has some.
    f->head.pMethods = nullptr;
    f->layer = layer;
    // Temporary files may come without a name and are not watched. The folder ends in a slash, so
    // "/tmp/a/" matches "/tmp/a/x.sqlite" but not "/tmp/ab/x.sqlite".
    f->watched = name && std::strncmp(name, layer->folder.c_str(), layer->folder.size()) == 0;
    // Applies to the main database alone and only at opening: journals keep their flags, and a
    // file already open stays writable.
    if (f->watched && (flags & SQLITE_OPEN_MAIN_DB) && layer->owner->read_only()) {
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    // Zeroed so that the base's methods read as null unless its xOpen sets them.
    std::memset(f->base(), 0, size_t(layer->base->szOsFile));
    const int rc = layer->base->xOpen(layer->base, name, f->base(), flags, out_flags);
    // Goes by the base's methods and not by rc: a failed open may still set them, and then SQLite
    // must call xClose to release the base file.
    if (f->base()->pMethods) f->head.pMethods = &methods;
    return rc;
}

} // namespace

SqliteFaultFiles::SqliteFaultFiles(const QString &folder) : layer_(new Layer) {
    // Before SQLite starts, as the server itself does.
    turn_off_sqlite_memory_statistics();
    // Looking up the default starts SQLite, so the setting above has to come first, and the lookup
    // must precede the registration that replaces the default.
    previous_ = sqlite3_vfs_find(nullptr);
    layer_->base = previous_;
    layer_->owner = this;
    layer_->folder = QDir(folder).absolutePath().toStdString() + "/";
    sqlite3_vfs &v = layer_->vfs;
    // Version 2 covers xCurrentTimeInt64; the system call methods of version 3 are not filled in.
    v.iVersion = 2;
    // SQLite allocates this many bytes for each file, so it must cover the record and the base
    // file behind it.
    v.szOsFile = int(sizeof(FaultFile)) + previous_->szOsFile;
    v.mxPathname = previous_->mxPathname;
    v.zName = "eklo_test_faults";
    v.pAppData = layer_;
    v.xOpen = x_open;
    v.xDelete = x_delete;
    v.xAccess = x_access;
    v.xFullPathname = x_full_pathname;
    v.xDlOpen = x_dl_open;
    v.xDlError = x_dl_error;
    v.xDlSym = x_dl_sym;
    v.xDlClose = x_dl_close;
    v.xRandomness = x_randomness;
    v.xSleep = x_sleep;
    v.xCurrentTime = x_current_time;
    v.xGetLastError = x_last_error;
    v.xCurrentTimeInt64 = x_current_time_int64;
    // The 1 makes it the default, so code that names no file system uses it without knowing.
    sqlite3_vfs_register(&v, 1);
}

SqliteFaultFiles::~SqliteFaultFiles() {
    sqlite3_vfs_unregister(&layer_->vfs);
    // Already registered, the former file system only becomes the default again; the layer is
    // freed last, when SQLite no longer lists it.
    sqlite3_vfs_register(previous_, 1);
    delete layer_;
}

} // namespace eklo::server::test
