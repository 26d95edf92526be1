#include "eklo_book/editor/pdf/pdf_line_records.h"

#include "eklo_core/errors.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::pdf_text_structure;

namespace {

TEST(PdfDict, ReadsSpansOfARealPdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("styles.pdf");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont heading(QStringLiteral("DejaVu Sans"));
        heading.setPixelSize(18);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRectF(0, 40, 400, 30), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Розділ перший"));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(10);
        painter.setFont(body);
        for (int i = 0; i < 3; ++i)
            painter.drawText(QPointF(40, 120 + 14 * i),
                             QStringLiteral("Звичайний рядок тексту номер %1 сторінки").arg(i));
        painter.drawText(QPointF(195, 480), QStringLiteral("7"));
        painter.end();
    }
    const PdfDictReader reader(path);
    ASSERT_EQ(reader.page_count(), 1);
    const QList<PdfLineRecord> records = pdf_records(reader.page(0), 1);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].text, "Розділ перший");
    EXPECT_TRUE(records[0].bold);
    EXPECT_EQ(records[0].size, 18.0);
    EXPECT_EQ(records[1].size, 10.0);
    EXPECT_FALSE(records[1].bold);
    const QList<PdfStyleGroup> groups = infer_groups(records);
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups[0].style, "H1");
    EXPECT_THROW(PdfDictReader(dir.filePath("missing.pdf")), eklo::core::RuntimeError);
    EXPECT_THROW(reader.page(3), eklo::core::RuntimeError);
}

} // namespace
