// Figures of the A4 imposition: a generated A5 problem book of about 300 pages imposed as booklet
// sheets, and an A7 book of about 300 pages (its spread printed four times a sheet), each the best
// of three runs; and the memory each imposition adds at its peak, measured in a child process of
// its own, beside the size of the file it writes. A six-page A7 book shows the part of that memory
// that does not grow with the book (the MuPDF context, the embedded fonts).
//   booklet_imposition_bench
#include "eklo_book/problem_book/booklet_imposition.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_core/event_guard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace eklo::book::problem_book;

namespace {

std::vector<ProblemSnapshot> problems(int count) {
    std::vector<ProblemSnapshot> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ProblemSnapshot &p = out[size_t(i)];
        p.problem_id = i + 1;
        p.canonical_sgf = QStringLiteral(
            "(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar]))");
        p.question = QStringLiteral("Black to play and live");
        p.explanation = QStringLiteral("The hane at the edge makes two eyes.");
    }
    return out;
}

// The largest resident size so far and now, in kilobytes.
std::pair<long, long> resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    long peak = 0, now = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').value(0).toLong();
            if (line.startsWith("VmRSS:")) now = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    return {peak, now};
}

// The memory one imposition adds at its peak, in a child so that nothing before it counts.
long added_kb(const QString &source, const QString &output) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // Forget the inherited peak: the child's own high-water mark starts from here.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly)) reset.write("5");
        reset.close();
        const long start = resident_kb().second;
        impose_pdf_on_a4(source, output);
        const long added = resident_kb().first - start;
        (void)!write(pipe_ends[1], &added, sizeof added);
        _exit(0);
    }
    close(pipe_ends[1]);
    long added = -1;
    (void)!read(pipe_ends[0], &added, sizeof added);
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    return added;
}

void measure(const QString &label, const QString &source, const QString &output) {
    double best = 1e18;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer t;
        t.start();
        impose_pdf_on_a4(source, output);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    const double output_mb = QFileInfo(output).size() / 1e6;
    const double added_mb = added_kb(source, output) / 1e3;
    std::printf("%-36s %9.1f ms  output %7.2f MB  added memory %7.2f MB (%.2f x the output)\n", qPrintable(label), best,
                output_mb, added_mb, added_mb / std::max(output_mb, 1e-9));
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv); // the boards' text needs fonts
    QTemporaryDir dir;
    // 1,020 problems give an A5 book of about 300 pages; 150 an A7 one (a problem and an answer a page);
    // 2 the smallest A7 book.
    const std::vector<std::pair<QString, int>> books = {
        {QStringLiteral("A5"), 1020}, {QStringLiteral("A7"), 150}, {QStringLiteral("A7"), 2}};
    for (const auto &[format, count] : books) {
        ProblemBookOptions options;
        options.title = QStringLiteral("Booklet figures");
        options.page_format = format;
        options.pad_for_booklet = false;
        const QString source = dir.filePath(format + QStringLiteral(".pdf"));
        const PdfBuildResult built = generate_problem_book_pdf(problems(count), options, source);
        const QString label = QStringLiteral("%1 book, %2 pages").arg(format).arg(built.page_count);
        measure(label, source, dir.filePath(format + QStringLiteral("_print.pdf")));
    }
    return 0;
}
