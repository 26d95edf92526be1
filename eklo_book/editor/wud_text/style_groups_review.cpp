#include "eklo_book/editor/wud_text/style_groups_review.h"

#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace eklo::book::editor::wud_text {

namespace pts = pdf_text_structure;

namespace {

QString read_whole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

QList<pts::PdfLineRecord> pdf_records(const SourceReader &reader, int first, int last) {
    std::unique_ptr<PdfDictReader> document;
    try {
        document = std::make_unique<PdfDictReader>(reader.pdf_path, reader.password);
    } catch (const core::RuntimeError &error) {
        if (error.message().contains(QStringLiteral("password")))
            throw core::RuntimeError(QStringLiteral("Не удалось открыть PDF: нужен пароль."));
        throw;
    }
    const int to = std::min(last, document->page_count());
    const QMap<int, QList<QRectF>> frames = reader.frames && first <= to ? reader.frames(first, to)
                                                                         : QMap<int, QList<QRectF>>();
    QList<pts::PdfLineRecord> records;
    for (int page = std::max(1, first); page <= to; ++page) {
        QList<QRectF> masks = frames.value(page);
        if (reader.refine && !masks.isEmpty()) masks = reader.refine(MuPdfExtractionPage(*document, page - 1), masks);
        records += pts::pdf_records(document->page(page - 1), page, masks, repair_pdf_text_encoding);
    }
    return records;
}

} // namespace

StyleGroupsReview::StyleGroupsReview(StyleGroupsInput input, const BookTextSource &source, const SourceReader &reader)
    : input_(std::move(input)) {
    if (input_.path.isEmpty() || !QFileInfo::exists(input_.path))
        throw core::ValueError(QStringLiteral("Сначала извлеките текст PDF."));
    text_ = source.select_text(input_.path, read_whole(input_.path), input_.first, input_.last);
    QList<pts::PdfLineRecord> records;
    if (source.metadata().value("complete").toBool()) {
        records = source.records(input_.first, input_.last);
    } else {
        records = pdf_records(reader, input_.first, input_.last);
        pdf_read_ = true;
    }
    original_ = read_whole(input_.path);
    groups_ = pts::infer_groups(records);
    if (groups_.isEmpty())
        throw core::RuntimeError(QStringLiteral("The PDF has no font metadata. Scanned pages require OCR with "
                                                "coordinates; styles can be assigned manually."));
    QList<pts::PdfStyleRule> rules;
    for (const QJsonValue &rule : input_.rules) {
        try {
            rules << pts::PdfStyleRule::from_json(rule.toObject());
        } catch (const core::Error &) {
        }
    }
    pts::restore_group_styles(groups_, rules, true);
}

void StyleGroupsReview::assign(const QList<int> &indices, const QString &style) {
    for (const int index : indices)
        if (index >= 0 && index < groups_.size()) groups_[index].style = style;
}

QString StyleGroupsReview::preview() const { return pts::apply_groups(text_, groups_, input_.clear_words); }

StyleGroupsReview::Applied StyleGroupsReview::apply() const {
    if (read_whole(input_.path) != original_)
        throw core::RuntimeError(QStringLiteral("The text file changed. Reopen Style Groups."));
    const QFileInfo info(input_.path);
    const QString target = info.dir().filePath(info.completeBaseName() + QStringLiteral("_styled.txt"));
    write_source_file(target, preview().toUtf8());
    QList<pts::PdfStyleRule> rules;
    for (const QJsonValue &rule : input_.rules) {
        try {
            rules << pts::PdfStyleRule::from_json(rule.toObject());
        } catch (const core::Error &) {
        }
    }
    QJsonArray merged;
    for (const pts::PdfStyleRule &rule : pts::merge_style_rules(groups_, rules)) merged.append(rule.to_json());
    return {QFileInfo(target).absoluteFilePath(), merged};
}

} // namespace eklo::book::editor::wud_text
