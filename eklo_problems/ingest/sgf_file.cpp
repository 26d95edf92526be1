#include "eklo_problems/ingest/sgf_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QStringDecoder>

namespace eklo::problems {

namespace {

QString language_of(const QString &charset) {
    const QString c = charset.toLower().remove(u'-').remove(u'_');
    if (c == "cp1251" || c == "windows1251" || c == "koi8r") return QStringLiteral("ru");
    if (c == "gb2312" || c == "gbk" || c == "gb18030" || c == "big5") return QStringLiteral("zh");
    if (c == "shiftjis" || c == "sjis" || c == "eucjp") return QStringLiteral("ja");
    if (c == "euckr" || c == "cp949") return QStringLiteral("ko");
    return QString();
}

} // namespace

SgfFileText read_sgf_file(const QString &path) {
    QByteArray bytes = core::read_file_bytes(path);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.mid(3);
    const QString declared = shared::sgf_declared_charset(bytes.left(4096)).trimmed();
    if (!declared.isEmpty()) {
        shared::DecodedSgf decoded;
        try {
            decoded = shared::decode_sgf_bytes(bytes);
        } catch (const core::ValueError &e) {
            throw core::ValueError(
                QStringLiteral("Cannot decode SGF file %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return {shared::with_utf8_charset(decoded.text), decoded.charset, language_of(decoded.charset)};
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw core::ValueError(
            QStringLiteral("Cannot decode SGF file %1: no CA charset is declared and the text is not valid UTF-8")
                .arg(path));
    return {text, QStringLiteral("UTF-8"), QString()};
}

} // namespace eklo::problems
