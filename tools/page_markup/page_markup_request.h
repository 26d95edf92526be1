#pragma once
// One page image sent to Gemini's generateContent for the boxes of its Go board diagrams, and the
// answer turned into boxes in pixels of the image. The service key travels in a request header
// only; nothing here logs it.
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

namespace eklo::tools {

struct PageMarkupRequest {
    QString image_path;
    int page = 0;
    QString model;
    QString output_path;
    int expected_count = 0; // 0: as many as the page holds
};

// The request from the command line (the program's name first); ValueError naming the problem.
PageMarkupRequest parse_page_markup_arguments(const QStringList &arguments);

// The instruction sent with the image.
QString page_markup_prompt(int page, int expected_count);

// The generateContent body: the instruction, the PNG image inline, a JSON answer asked for.
QJsonObject page_markup_body(const QString &prompt, const QByteArray &png);

// Boxes from the model's answer text: {"diagrams": [{"box_2d": [ymin, xmin, ymax, xmax]}]} with
// coordinates in thousandths of the image (a bare list is taken too), turned into pixels of an
// image of `size`; entries without four numbers are skipped. ValueError when the text is not JSON
// of that shape.
QList<QRectF> boxes_from_answer(const QString &answer, const QSize &size);

// The text parts of the first candidate (thoughts left out); RuntimeError with the reason when
// the reply holds no finished answer.
QString answer_text(const QJsonObject &reply);

// Sends the page to `base` (the API root, "/v1beta" of the service) with `key` and writes the
// output file through a temporary file; returns the boxes written. Errors are RuntimeError,
// ValueError or OSError with a message for the user.
QList<QRectF> run_page_markup_request(const PageMarkupRequest &request, const QString &base, const QString &key);

} // namespace eklo::tools
