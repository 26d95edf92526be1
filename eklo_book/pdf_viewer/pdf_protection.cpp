/*
 * Builds what the password tool needs to write an encrypted copy: permission flags, a suggested
 * password and the copy itself. The functions share no state and can be called in any order; the
 * caller passes their results to write_protected_copy.
 */
#include "eklo_book/pdf_viewer/pdf_protection.h"

#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/errors.h"

#include <QRandomGenerator>

namespace eklo::book::pdf_viewer {

// Printing alone gives 512 + 4 + 2048 = 2564; with all three false only the accessibility bit,
// 512, is left.
int _build_permissions(bool print, bool copy, bool annotate) {
    int flags = PERMIT_ACCESSIBILITY;
    if (print) flags |= PERMIT_PRINT | PERMIT_PRINT_HIGH;
    if (copy) flags |= PERMIT_COPY;
    if (annotate) flags |= PERMIT_ANNOTATE;
    return flags;
}

QByteArray system_random_bytes(int count) {
    // Qt's system generator reads the operating system's secure source (getrandom, /dev/urandom,
    // RtlGenRandom), never a seeded engine.
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString suggest_password(const RandomBytes &random) {
    const int size = int(PASSWORD_ALPHABET.size());
    // With 68 characters this is 3 * 68 = 204. Byte 203 is the highest one kept and gives index
    // 67, the last character.
    const int limit = (256 / size) * size;
    QString password;
    while (password.size() < SUGGESTED_PASSWORD_LENGTH) {
        // Rejected bytes leave the password short, so the loop asks for another 16 until it is
        // full.
        const QByteArray bytes = random(SUGGESTED_PASSWORD_LENGTH);
        // An empty answer would otherwise keep the loop running forever.
        if (bytes.isEmpty()) throw core::RuntimeError(QStringLiteral("The secure random source gave nothing."));
        for (const char c : bytes) {
            const int value = static_cast<unsigned char>(c);
            if (value >= limit) continue;
            password += PASSWORD_ALPHABET.at(value % size);
            if (password.size() == SUGGESTED_PASSWORD_LENGTH) break;
        }
    }
    return password;
}

void write_protected_copy(MuPdfDocument &document, const QString &output_path, const QString &user_password,
                          const QString &owner_password, int permissions) {
    // Checked first, so a refused path leaves no temporary file behind.
    _ensure_new_output_path(output_path, {document.path()}, OVER_THE_SOURCE_MESSAGE);
    write_file_in_place(output_path, [&](const QString &temporary) {
        document.save_encrypted(temporary, user_password, owner_password, permissions);
    });
}

} // namespace eklo::book::pdf_viewer
