#pragma once
// The provider keys ("api_keys.dpapi" beside the draft store): a JSON map of name to key,
// protected per user so its bytes never hold a key in clear, with the environment as fallback.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>

namespace eklo::book::translator {

// Turns bytes into a blob only the same user can turn back, and back. Failures raise RuntimeError.
class KeyProtector {
public:
    virtual ~KeyProtector() = default;
    virtual QByteArray protect(const QByteArray &plain) = 0;
    virtual QByteArray unprotect(const QByteArray &blob) = 0;
};

// AES-256-GCM under a random key kept in an owner-only file ("translator_keys.key") of the
// per-user data folder; the blob is the 12-byte nonce, the ciphertext and the 16-byte tag.
class UserKeyProtector : public KeyProtector {
public:
    explicit UserKeyProtector(QString key_file = {});
    QByteArray protect(const QByteArray &plain) override;
    QByteArray unprotect(const QByteArray &blob) override;
    const QString &key_file() const { return key_file_; }

private:
    QByteArray key(bool create);
    QString key_file_;
};

// A system without a protection service: nothing can be protected or unprotected.
class RefusingProtector : public KeyProtector {
public:
    QByteArray protect(const QByteArray &plain) override;
    QByteArray unprotect(const QByteArray &blob) override;
};

class SecretStore {
public:
    explicit SecretStore(QString path, std::shared_ptr<KeyProtector> protector = std::make_shared<UserKeyProtector>());
    const QString &path() const { return path_; }
    // Empty when there is no file; RuntimeError "Saved API keys cannot be unlocked. ..." for any failure.
    QMap<QString, QString> load() const;
    // Protects and replaces the whole file; nothing is written when protection fails.
    void save(const QMap<QString, QString> &values) const;

private:
    QString path_;
    std::shared_ptr<KeyProtector> protector_;
};

// The stored value when the map holds the name (an empty one counts), else the environment
// variable of the name ("deepl", "agent", "gemini"), else empty.
QString provider_key(const QMap<QString, QString> &stored, const QString &name);

} // namespace eklo::book::translator
