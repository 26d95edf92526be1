/*
 * Keeps a map of API keys in an encrypted file and picks the key for a provider from that map or
 * the environment. Saving turns the map into JSON, has a protector encrypt it and swaps the result
 * into place; loading runs the same path backwards. UserKeyProtector uses AES-256-GCM with a
 * random key held in a separate file, which the first protect call creates and unprotect only
 * reads. Losing that key file therefore makes the stored keys unreadable. RefusingProtector throws
 * in both directions, for setups without persistent storage.
 */
#include "eklo_book/editor/translator/translator_secrets.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eklo::book::translator {

namespace {

const char *const UNLOCK_FAILED = "Saved API keys cannot be unlocked. Re-enter them in Settings and save again.";
const char *const SERVICE_FAILED = "Windows could not unlock/save the API keys for this user.";
const char *const NO_SERVICE = "Persistent keys require Windows DPAPI on this installation.";
// The key length is that of AES-256, and 12 bytes is OpenSSL's default GCM nonce length, so no
// call to set it is needed. Changing any of these makes existing files unreadable.
constexpr int KEY_BYTES = 32, NONCE_BYTES = 12, TAG_BYTES = 16;

// Key file and cipher failures share this one message; noreturn lets callers use it as a plain
// statement that ends the path.
[[noreturn]] void service_failed() { throw core::RuntimeError(QString::fromLatin1(SERVICE_FAILED)); }

// Frees the context on every exit, including the exceptions from service_failed. The allocation
// can yield null, which users check before the first cipher call.
struct Cipher {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray ascii_json(const QMap<QString, QString> &values) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!first) out += QLatin1String(", ");
        first = false;
        for (const QString *text : {&it.key(), &it.value()}) {
            out += u'"';
            for (const QChar c : *text) {
                if (c == u'"' || c == u'\\') out += u'\\' + QString(c);
                else if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else out += c;
            }
            out += u'"';
            // Compares addresses, not contents, so an entry whose key and value are the same text
            // still gets its colon only after the key.
            if (text == &it.key()) out += QLatin1String(": ");
        }
    }
    return (out + u'}').toUtf8();
}

} // namespace

UserKeyProtector::UserKeyProtector(QString key_file) : key_file_(std::move(key_file)) {
    if (key_file_.isEmpty())
        key_file_ = core::user_data_dir(QStringLiteral("eklo_book")) + QStringLiteral("/translator_keys.key");
}

// Returns the 32 key bytes, creating the file only when asked. Decryption never asks, since a new
// key could not open an existing blob.
QByteArray UserKeyProtector::key(bool create) {
    const QByteArray name = QFile::encodeName(key_file_);
    QDir().mkpath(QFileInfo(key_file_).absolutePath());
    if (create && !QFile::exists(key_file_)) {
        QByteArray fresh(KEY_BYTES, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(fresh.data()), KEY_BYTES) != 1) service_failed();
        // O_EXCL keeps an existing key from being overwritten if another process creates the file
        // after the check above; the open then fails and the code goes on to read that file. The
        // mode applies from creation, so group and others have no access at any moment.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const bool written = ::write(fd, fresh.constData(), KEY_BYTES) == KEY_BYTES;
            ::close(fd);
            // A partly written key is removed, otherwise later calls would find the file and fail
            // on its size each time.
            if (!written) {
                ::unlink(name.constData());
                service_failed();
            }
        }
    }
    // New and old files pass the same checks. Mode 0640 leaves 040 under the mask and is refused,
    // while 0600 leaves 0; a file owned by another user is refused too.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) service_failed();
    // A key others can read protects nothing.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) service_failed();
    QFile file(key_file_);
    if (!file.open(QIODevice::ReadOnly)) service_failed();
    const QByteArray key = file.readAll();
    if (key.size() != KEY_BYTES) service_failed();
    return key;
}

// Returns nonce, ciphertext and tag in one blob, so 100 plain bytes become 128. The nonce is drawn
// anew on each call because repeating one under the same GCM key breaks the encryption.
QByteArray UserKeyProtector::protect(const QByteArray &plain) {
    const QByteArray k = key(true);
    QByteArray nonce(NONCE_BYTES, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NONCE_BYTES) != 1) service_failed();
    Cipher c;
    QByteArray out(plain.size() + 16, '\0');
    int len = 0, total = 0;
    const auto *kp = reinterpret_cast<const unsigned char *>(k.constData());
    const auto *np = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, kp, np) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<int>(plain.size())) != 1)
        service_failed();
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1) service_failed();
    total += len;
    out.resize(total);
    QByteArray tag(TAG_BYTES, '\0');
    // The tag exists only after the final step, so it cannot be fetched earlier.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, TAG_BYTES, tag.data()) != 1) service_failed();
    return nonce + out + tag;
}

QByteArray UserKeyProtector::unprotect(const QByteArray &blob) {
    // 28 bytes is the blob of an empty plaintext; anything shorter has no room for both nonce and
    // tag.
    if (blob.size() < NONCE_BYTES + TAG_BYTES) service_failed();
    const QByteArray k = key(false);
    const QByteArray nonce = blob.left(NONCE_BYTES);
    QByteArray tag = blob.right(TAG_BYTES);
    const QByteArray body = blob.mid(NONCE_BYTES, blob.size() - NONCE_BYTES - TAG_BYTES);
    Cipher c;
    QByteArray out(body.size() + 16, '\0');
    int len = 0, total = 0;
    if (!c.ctx ||
        EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(k.constData()),
                           reinterpret_cast<const unsigned char *>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(body.constData()),
                          static_cast<int>(body.size())) != 1)
        service_failed();
    total = len;
    // The expected tag must be set before the final step, which is where it is verified. Until
    // that succeeds the bytes in the output are unauthenticated and must not be returned.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        service_failed();
    total += len;
    out.resize(total);
    return out;
}

QByteArray RefusingProtector::protect(const QByteArray &) { throw core::RuntimeError(QString::fromLatin1(NO_SERVICE)); }
QByteArray RefusingProtector::unprotect(const QByteArray &) {
    throw core::RuntimeError(QString::fromLatin1(NO_SERVICE));
}

SecretStore::SecretStore(QString path, std::shared_ptr<KeyProtector> protector)
    : path_(std::move(path)), protector_(std::move(protector)) {}

// A missing file is an empty map, not an error. Any other failure, from reading to parsing,
// surfaces as the single unlock message.
QMap<QString, QString> SecretStore::load() const {
    if (!QFile::exists(path_)) return {};
    try {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString());
        const QByteArray plain = protector_->unprotect(file.readAll());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) throw core::ValueError("not a map");
        QMap<QString, QString> values;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // One value that is not text rejects the whole file, so callers never get a partial
            // map.
            if (!it.value().isString()) throw core::ValueError("not a text");
            values.insert(it.key(), it.value().toString());
        }
        return values;
    } catch (const std::exception &) {
        throw core::RuntimeError(QString::fromLatin1(UNLOCK_FAILED));
    }
}

// Encrypts before touching the disk, so a protector that throws leaves the previous file as it
// was.
void SecretStore::save(const QMap<QString, QString> &values) const {
    const QByteArray blob = protector_->protect(ascii_json(values));
    const QFileInfo target(path_);
    if (!QDir().mkpath(target.absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder %1").arg(target.absolutePath()));
    // Created in the target's folder because rename cannot cross file systems; within one it
    // replaces the old file in a single step.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/XXXXXX.encrypted.tmp"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path_, temporary.errorString()));
    // The flush brings out write errors such as a full disk while the old file is still in place.
    if (temporary.write(blob) != blob.size() || !temporary.flush())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path_, temporary.errorString()));
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw core::OSError(QStringLiteral("Cannot replace %1").arg(path_));
    // Automatic removal stays on until the rename succeeds, so each earlier throw also deletes the
    // temporary file.
    temporary.setAutoRemove(false);
}

// A stored entry wins even if its value is blank; the environment is read only when the name is
// absent. An unknown name gives an empty string.
QString provider_key(const QMap<QString, QString> &stored, const QString &name) {
    if (stored.contains(name)) return stored.value(name);
    static const QMap<QString, const char *> variables = {
        {"deepl", "DEEPL_API_KEY"}, {"agent", "EKLO_TRANSLATOR_AGENT_KEY"}, {"gemini", "GEMINI_API_KEY"}};
    return variables.contains(name) ? qEnvironmentVariable(variables.value(name)) : QString();
}

} // namespace eklo::book::translator
