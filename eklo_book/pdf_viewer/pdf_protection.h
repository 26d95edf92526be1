#pragma once
// The window-free part of "Set Password": the permission flags of the protected copy, the
// suggested password, and the AES-256 copy written in one step.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace eklo::book::pdf_viewer {

// Bits of the security handler's permission flags (bit 1 the lowest).
inline constexpr int PERMIT_PRINT = 1 << 2;         // bit 3
inline constexpr int PERMIT_MODIFY = 1 << 3;        // bit 4: never granted
inline constexpr int PERMIT_COPY = 1 << 4;          // bit 5
inline constexpr int PERMIT_ANNOTATE = 1 << 5;      // bit 6
inline constexpr int PERMIT_FORMS = 1 << 8;         // bit 9: never granted
inline constexpr int PERMIT_ACCESSIBILITY = 1 << 9; // bit 10: always granted
inline constexpr int PERMIT_ASSEMBLE = 1 << 10;     // bit 11: never granted
inline constexpr int PERMIT_PRINT_HIGH = 1 << 11;   // bit 12

// Extraction for accessibility always; printing in both qualities, copying and annotating as asked.
int _build_permissions(bool print, bool copy, bool annotate);

// The 68 characters a suggested password is drawn from: A-Z, a-z, 0-9 and "-_@#$%".
inline const QString PASSWORD_ALPHABET = QStringLiteral(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_@#$%");
inline constexpr int SUGGESTED_PASSWORD_LENGTH = 16;
// Random bytes from the system's secure source. Replaceable so tests can check the draw.
using RandomBytes = std::function<QByteArray(int count)>;
QByteArray system_random_bytes(int count);
// 16 characters, each drawn uniformly from the alphabet: bytes of 204 and above (3 x 68) are
// thrown away so that no character is likelier than another.
QString suggest_password(const RandomBytes &random = system_random_bytes);

// The whole document saved with the standard clean-up, encrypted with AES-256, into a unique
// temporary file beside the output renamed over it when complete. ValueError
// OVER_THE_SOURCE_MESSAGE for an output that names the source.
void write_protected_copy(MuPdfDocument &document, const QString &output_path, const QString &user_password,
                          const QString &owner_password, int permissions);

} // namespace eklo::book::pdf_viewer
