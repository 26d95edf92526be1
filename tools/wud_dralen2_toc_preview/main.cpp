// wud_dralen2_toc_preview: the contents pages of a book's PDF written as a contents-candidates
// file for review. The PDF's password comes from EKLO_PDF_PASSWORD only.
#include "eklo_book/editor/wud_text/toc_preview.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace wt = eklo::book::editor::wud_text;

// Exit codes: 0 when the file was written or help was shown, 1 when the extraction threw, 2 when
// the command line was wrong.
int main(int argc, char **argv) {
    // Page rendering for OCR needs the GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable must be set before it. A
    // platform already set by the caller is kept.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Preview WUD DRALEN2 TOC extraction"));
    parser.addHelpOption();
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Book PDF"), QStringLiteral("path"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("TOC pages, e.g. 3-4 or 3,4"),
                                   QStringLiteral("pages"), QStringLiteral("3-4"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language code of the entries"),
                                      QStringLiteral("code"), QStringLiteral("uk"));
    const QCommandLineOption convert(
        QStringLiteral("convert-page-numbers"),
        QStringLiteral("Convert printed TOC numbers to physical PDF pages using detected page numbering"));
    const QCommandLineOption multiline(
        QStringLiteral("multiline"),
        QStringLiteral("Join TOC titles spanning multiple lines, including separate numbered headings"));
    const QCommandLineOption captions(QStringLiteral("diagram-captions"),
                                      QStringLiteral("Read TOC captions in diagram columns"));
    const QCommandLineOption illustrated(
        QStringLiteral("illustrated-toc"),
        QStringLiteral(
            "Read text headings/page references above diagram illustrations; ignore captions and move labels"));
    const QCommandLineOption sections(QStringLiteral("section-contents"),
                                      QStringLiteral("Add contents from chapter opening pages"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("JSON file to write"),
                                    QStringLiteral("path"), QStringLiteral("tmp/wud_dralen2_toc_preview.json"));
    parser.addOptions({pdf, pages, language, convert, multiline, captions, illustrated, sections, output});
    QTextStream err(stderr);
    // parse() only reports a problem, whereas process() would print it and end the program with
    // its own exit code; this way the code stays 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << parser.errorText() << "\n\n" << parser.helpText();
        return 2;
    }
    // parse() does not act on --help, so it is handled here. It must come before the --pdf check,
    // or --help alone would be answered with a missing argument; showHelp() ends the program.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    // The only option that must be given: pages, language and output have defaults, and the others
    // are switches that are off unless named.
    if (!parser.isSet(pdf)) {
        err << "the following arguments are required: --pdf\n\n" << parser.helpText();
        return 2;
    }
    wt::TocPreviewOptions options;
    options.pdf = parser.value(pdf);
    options.pages = parser.value(pages);
    options.language = parser.value(language);
    options.convert_page_numbers = parser.isSet(convert);
    options.multiline = parser.isSet(multiline);
    options.diagram_captions = parser.isSet(captions);
    options.illustrated_toc = parser.isSet(illustrated);
    options.section_contents = parser.isSet(sections);
    options.output = parser.value(output);
    // Arguments can be seen in process listings and shell history, which is why there is no option
    // for this.
    options.password = qEnvironmentVariable("EKLO_PDF_PASSWORD");
    try {
        const int count = wt::run_toc_preview(options);
        // The temporary stream is flushed when it is destroyed at the end of this statement. The
        // tests compare this line exactly.
        QTextStream(stdout) << "Wrote " << count << " TOC candidates: " << options.output << "\n";
        return 0;
    } catch (const std::exception &error) {
        // what() is read as UTF-8, so messages with Cyrillic titles or paths must be thrown in
        // that encoding.
        err << QString::fromUtf8(error.what()) << "\n";
        return 1;
    }
}
