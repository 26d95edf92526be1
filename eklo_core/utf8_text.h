#pragma once
// Strict UTF-8: bytes that are not UTF-8 are refused with the place and the reason, never read
// with replacement characters.
#include <QByteArray>
#include <QString>

namespace eklo::core {

// The first place where the bytes stop being UTF-8, told as a decoder reports it ("'utf-8' codec
// can't decode byte 0xff in position 3: invalid start byte"); empty when they are UTF-8 throughout.
// Overlong forms, surrogates and code points past U+10FFFF count as errors.
QString utf8_decoding_error(const QByteArray &bytes);

// The bytes as text; ValueError with the decoding error when they are not UTF-8. A leading
// byte-order mark stays part of the text.
QString decode_utf8_strict(const QByteArray &bytes);

} // namespace eklo::core
