#include "eklo_reader/pdf/tests/reader_pdf_fixtures.h"

#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/stored_files.h"

#include <QByteArray>
#include <QList>

namespace eklo::reader::testing {

namespace {

QByteArray pdf_of(const QList<QByteArray> &page_objects, const QList<QByteArray> &contents, const QSizeF &size) {
    QList<QByteArray> objects;
    QByteArray kids;
    const int n = int(contents.size());
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < n; ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    for (int i = 0; i < n; ++i) {
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + " " +
                       QByteArray::number(size.height()) + "] /Contents " + QByteArray::number(4 + 2 * i) +
                       " 0 R /Resources << >> >>");
        objects.append("<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n" + contents[i] +
                       "\nendstream");
    }
    Q_UNUSED(page_objects);
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int k = 0; k < objects.size(); ++k) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

void write_marked_pdf(const QString &path, int pages, QSizeF size) {
    // PDF space counts y from the bottom.
    const QByteArray square = "0 0 0 rg " + QByteArray::number(MARK_X) + " " +
                              QByteArray::number(size.height() - MARK_Y - MARK_SIZE) + " " +
                              QByteArray::number(MARK_SIZE) + " " + QByteArray::number(MARK_SIZE) + " re f";
    QList<QByteArray> contents;
    for (int i = 0; i < pages; ++i) contents.append(square);
    core::write_file_atomic(path, pdf_of({}, contents, size));
}

void write_damaged_pdf(const QString &path) { core::write_file_atomic(path, "%PDF-1.4\n1 0 obj\n<< /Type /Cat"); }

void write_pageless_pdf(const QString &path) { core::write_file_atomic(path, pdf_of({}, {}, QSizeF(200, 300))); }

void write_protected_pdf(const QString &path, const QString &user_password, int pages) {
    const QString plain = path + QStringLiteral(".plain.pdf");
    write_marked_pdf(plain, pages);
    book::write_encrypted_pdf(plain, path, user_password, user_password + QStringLiteral("-owner"));
}

} // namespace eklo::reader::testing
