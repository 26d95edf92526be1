/*
 * Makes test pages with the real Go typesetters: a random diagram is written as source for psgo,
 * go.sty or sgf2dg, set into a PDF by external programs in a temporary directory, and returned
 * with the position and the place of its grid. typeset_page drives it: random_spec invents the
 * diagram, typeset turns it into PDF bytes, typeset_grid_box measures the grid on the rendered
 * page, and scanned or photographed_on_desk degrade the image if the route asks for it. The Spec
 * passed between them is the ground truth, so what a source writer prints has to agree with its
 * stones and labels. Position and degradation draw from separate generators, so a seed gives one
 * typesetter the same diagram on every route.
 */
#include "eklo_recognition/testing/typeset_pages.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_recognition/pdf_document.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace eklo::recognition::test_pages {

// The name goes into the error texts of typeset and typeset_page. With no default case a compiler
// can warn about a typesetter that is added but not named here.
QString typesetter_name(Typesetter t) {
    switch (t) {
    case Typesetter::Psgo: return QStringLiteral("psgo");
    case Typesetter::GoSty: return QStringLiteral("go.sty");
    case Typesetter::Sgf2dg: return QStringLiteral("sgf2dg");
    case Typesetter::Sgf2dgPostScript: return QStringLiteral("sgf2dg PostScript");
    }
    return {};
}

QString typeset_route_name(TypesetRoute r) {
    switch (r) {
    case TypesetRoute::Pdf: return QStringLiteral("PDF");
    case TypesetRoute::Image300: return QStringLiteral("300 dpi");
    case TypesetRoute::Image150: return QStringLiteral("150 dpi");
    case TypesetRoute::Scan: return QStringLiteral("scan");
    case TypesetRoute::Photograph: return QStringLiteral("photograph with desk");
    }
    return {};
}

namespace {

// These strings are the values of the stones map. The source writers compare with BLACK and set
// everything else as white.
const QString BLACK = QStringLiteral("Black Stone"), WHITE = QStringLiteral("White Stone");
// The order matters: random_spec takes the first two for go.sty and picks the cross by its index
// 3.
const QStringList MARKS{QStringLiteral("triangle"), QStringLiteral("square"), QStringLiteral("circle"),
                        QStringLiteral("cross")};

// One diagram with what its source needs beyond the ground truth. Points in `d` and `numbered`
// count from 1 at the top left of the visible part, those in `before` from 1 at the top left of
// the whole board. The label of numbered[k] must be first_number + k, since psgo and sgf2dg number
// the stones by counting moves.
struct Spec {
    ForeignDiagram d;
    std::vector<GridPoint> numbered; // visible points of the numbered stones, in the order played
    int first_number = 1;            // the number of numbered[0]
    std::vector<GridPoint> before;   // board points of moves played before them, out of view (sgf2dg)
    bool coordinates = false;        // printed beside the board
    int font = 10;                   // go.sty's font size
    QString stone_face;              // sgf2dg's PostScript stone face and its size, points
    int stone_points = 7;
};

// sgf2dg numbers the moves of its record whichever way it sets the page.
bool from_record(Typesetter t) { return t == Typesetter::Sgf2dg || t == Typesetter::Sgf2dgPostScript; }

// The first character is enough, because labels are move numbers, single letters or mark names.
bool is_number(const QString &s) { return !s.isEmpty() && s.front().isDigit(); }

// A random view and position. Numbered stones stand where no stone is beside them, so that no move
// of the run captures; marks go on plain stones and empty points, letters on empty points.
Spec random_spec(cv::RNG &rng, Typesetter t) {
    // The order of the draws is part of the result: one more or one less shifts everything after
    // it, and the same seed then gives another diagram. The upper bound of an integer uniform() is
    // exclusive.
    Spec s;
    ForeignDiagram &d = s.d;
    // Layouts 0 and 1 are whole boards of 9 and 13, 2 is a whole 19 board, 3 and 4 are parts of
    // one. go.sty starts at 2, so it gets 19-line boards.
    const int layout = t == Typesetter::GoSty ? rng.uniform(2, 5) : rng.uniform(0, 5);
    d.board_size = layout == 0 ? 9 : layout == 1 ? 13 : 19;
    d.columns = d.rows = d.board_size;
    d.start_x = d.start_y = 1;
    if (layout == 3) { // a corner
        d.columns = rng.uniform(8, 13);
        d.rows = rng.uniform(7, 12);
        // Of a 19-line board, 20 - columns is the start that ends the view on the right edge: 10
        // columns start at 10 and end at 19.
        d.start_x = rng.uniform(0, 2) ? 1 : 20 - d.columns;
        d.start_y = rng.uniform(0, 2) ? 1 : 20 - d.rows;
    } else if (layout == 4) { // a side across the whole width
        d.rows = rng.uniform(7, 11);
        d.start_y = rng.uniform(0, 2) ? 1 : 20 - d.rows;
    }
    const int points = d.columns * d.rows;
    // This is the number of draws, not of stones: a point drawn twice keeps the later colour, so
    // the board may hold fewer.
    const int stones = int(points * rng.uniform(0.10, 0.30));
    for (int k = 0; k < stones; ++k) {
        const GridPoint p{rng.uniform(1, d.columns + 1), rng.uniform(1, d.rows + 1)};
        d.stones[p] = rng.uniform(0, 2) ? BLACK : WHITE;
    }
    // True for an empty point whose four neighbours are empty too. Points outside the view are not
    // in the map, so they count as empty.
    const auto lonely = [&](const GridPoint &p) {
        for (const GridPoint &q :
             {GridPoint{p.x - 1, p.y}, GridPoint{p.x + 1, p.y}, GridPoint{p.x, p.y - 1}, GridPoint{p.x, p.y + 1}})
            if (d.stones.count(q)) return false;
        return !d.stones.count(p);
    };
    const int wanted = rng.uniform(3, 11);
    // The first number is odd in each case, which makes the first numbered stone black. It is 1,
    // or an odd number up to 89; the next line moves about half of the diagrams not made from a
    // record to 101 to 189, for labels of three digits.
    s.first_number = rng.uniform(0, 3) == 0 ? 1 : 2 * rng.uniform(0, 45) + 1;
    if (!from_record(t) && rng.uniform(0, 2)) s.first_number = 2 * rng.uniform(50, 95) + 1;
    // The cap ends the search on a board too crowded for more, so there may be fewer numbered
    // stones than wanted, even none. Each stone enters the map at once, which keeps the next ones
    // from standing beside it.
    for (int tries = 0; tries < 400 && int(s.numbered.size()) < wanted; ++tries) {
        const GridPoint p{rng.uniform(1, d.columns + 1), rng.uniform(1, d.rows + 1)};
        if (!lonely(p)) continue;
        const int n = s.first_number + int(s.numbered.size());
        d.stones[p] = n % 2 ? BLACK : WHITE;
        d.labels[p] = QString::number(n);
        s.numbered.push_back(p);
    }
    // sgf2dg numbers the moves of the record: a run past 100 follows moves played out of view.
    if (from_record(t)) {
        // A record counts from its first move, so the number drawn above is dropped and the run
        // starts at 1 unless moves are put before it.
        s.first_number = 1;
        const bool part = d.columns < d.board_size || d.rows < d.board_size;
        if (part && rng.uniform(0, 2)) {
            // Moves out of view are taken row by row from the points where x + y is even, so no
            // two of them touch. They keep at least two free lines from the view, so they cannot
            // touch or capture a visible stone either.
            for (int y = 1; y <= d.board_size && s.before.size() < 100; ++y)
                for (int x = 1; x <= d.board_size && s.before.size() < 100; ++x) {
                    const bool near = x >= d.start_x - 2 && x <= d.start_x + d.columns + 1 && y >= d.start_y - 2 &&
                                      y <= d.start_y + d.rows + 1;
                    if (!near && (x + y) % 2 == 0) s.before.push_back({x, y});
                }
            // An even count leaves the next move to Black. The top 10 rows of a 19 board leave
            // rows 13 to 19 for hidden moves, with 67 such points; one is dropped, 66 remain, and
            // the visible run starts at 67.
            if (s.before.size() % 2) s.before.pop_back();
            s.first_number = int(s.before.size()) + 1;
        }
        // Colours and labels were set for the number drawn first, so both are written again for
        // the final one.
        for (size_t k = 0; k < s.numbered.size(); ++k) {
            const int n = s.first_number + int(k);
            d.stones[s.numbered[k]] = n % 2 ? BLACK : WHITE;
            d.labels[s.numbered[k]] = QString::number(n);
        }
    }
    // gosty_source has a symbol for a triangle and a square but prints a stone with another mark
    // as plain, so the choice is cut to those two.
    const QStringList marks = t == Typesetter::GoSty ? QStringList{MARKS[0], MARKS[1]} : MARKS;
    std::vector<GridPoint> plain, empty;
    for (const auto &[p, c] : d.stones)
        if (!d.labels.count(p)) plain.push_back(p);
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x)
            if (lonely({x, y})) empty.push_back({x, y});
    // A chosen stone leaves the list, so that a second mark cannot replace its first. Numbered
    // stones are not in the list, as they have a label already.
    for (int k = rng.uniform(0, 3); k > 0 && !plain.empty(); --k) {
        const size_t i = size_t(rng.uniform(0, int(plain.size())));
        d.labels[plain[i]] = marks[rng.uniform(0, int(marks.size()))];
        plain.erase(plain.begin() + long(i));
    }
    // Letters and (but for go.sty) marks on empty points, none on a star point.
    const std::vector<GridPoint> stars = d.visible_star_points();
    // The star points come from the visible part, in the same coordinates as `empty`. Without them
    // in the list a letter or mark does not fall on a star's dot.
    std::erase_if(empty, [&](const GridPoint &p) { return std::count(stars.begin(), stars.end(), p) > 0; });
    int letter = 0;
    for (int k = rng.uniform(0, 4); k > 0 && !empty.empty(); --k) {
        const size_t i = size_t(rng.uniform(0, int(empty.size())));
        const bool mark = t != Typesetter::GoSty && rng.uniform(0, 3) == 0;
        // A quarter of these marks are crosses, the others triangles or squares; circles stay on
        // stones. The letter advances only when it is used, so letter, mark, letter gives a, mark,
        // b.
        d.labels[empty[i]] = mark ? marks[rng.uniform(0, 4) == 0 ? 3 : rng.uniform(0, 2)]
                                  : QString(QChar(u'a' + letter++));
        empty.erase(empty.begin() + long(i));
    }
    s.coordinates = t != Typesetter::GoSty && rng.uniform(0, 2);
    s.font = std::array{10, 15, 20}[size_t(rng.uniform(0, 3))];
    // Its default face, Courier-Bold, or a small sans-serif, Helvetica; each at its default 7 points
    // or at 9.
    if (t == Typesetter::Sgf2dgPostScript) {
        s.stone_face = rng.uniform(0, 2) ? QStringLiteral("Helvetica") : QStringLiteral("Courier-Bold");
        s.stone_points = rng.uniform(0, 2) ? 7 : 9;
    }
    return s;
}

// psgo: columns a-t without i, rows numbered from the bottom.
QString psgo_point(const ForeignDiagram &d, const GridPoint &p) {
    static const QString letters = QStringLiteral("abcdefghjklmnopqrst");
    // From the view's coordinates to the board's. In a view starting at column 10 and row 1 of a
    // 19 board, point (1, 3) is column 10, the letter k as i is left out, and row 19 - 3 + 1 = 17:
    // {k}{17}.
    const int x = d.start_x + p.x - 1, y = d.start_y + p.y - 1;
    return QStringLiteral("{%1}{%2}").arg(letters[x - 1]).arg(d.board_size - y + 1);
}

QString psgo_mark(const QString &label) {
    if (label == u"triangle") return QStringLiteral("\\marktr");
    if (label == u"square") return QStringLiteral("\\marksq");
    if (label == u"circle") return QStringLiteral("\\markcr");
    if (label == u"cross") return QStringLiteral("\\markma");
    // Whatever is not one of the four mark names is printed as text, which is how the letters get
    // onto the board.
    return QStringLiteral("\\marklb{%1}").arg(label);
}

QString psgo_source(const Spec &s) {
    const ForeignDiagram &d = s.d;
    QString body;
    for (const auto &[p, colour] : d.stones) {
        // Numbered stones are left to the \move lines below; set here as well, they would be drawn
        // twice.
        if (d.labels.count(p) && is_number(d.labels.at(p))) continue;
        const QString mark = d.labels.count(p) ? QStringLiteral("[%1]").arg(psgo_mark(d.labels.at(p))) : QString();
        body += QStringLiteral("\\stone%1{%2}%3\n").arg(mark, colour == BLACK ? "black" : "white", psgo_point(d, p));
    }
    for (const auto &[p, label] : d.labels)
        if (!d.stones.count(p)) body += QStringLiteral("\\markpos{%1}%2\n").arg(psgo_mark(label), psgo_point(d, p));
    // The counter steps before a move is printed, so for a run from 101 it is set to 100. The
    // moves follow in the order of `numbered`, which ties each stone to its label.
    body += QStringLiteral("\\setcounter{gomove}{%1}\n").arg(s.first_number - 1);
    for (const GridPoint &p : s.numbered) body += QStringLiteral("\\move%1\n").arg(psgo_point(d, p));
    // The starred environments draw the board without coordinates.
    const QString star = s.coordinates ? QString() : QStringLiteral("*");
    QString board;
    // A partial board takes its lower left and upper right corners, rows counted from the bottom.
    // Rows 1 to 8 from the top and columns 10 to 19 of a 19 board give 19 - 8 + 1 = 12 and 19 - 1
    // + 1 = 19, so (10,12)(19,19).
    if (d.columns == d.board_size && d.rows == d.board_size)
        board =
            QStringLiteral("\\begin{psgoboard%1}[%2]\n%3\\end{psgoboard%1}\n").arg(star).arg(d.board_size).arg(body);
    else
        board = QStringLiteral("\\begin{psgopartialboard%1}[%2]{(%3,%4)(%5,%6)}\n%7\\end{psgopartialboard%1}\n")
                    .arg(star)
                    .arg(d.board_size)
                    .arg(d.start_x)
                    .arg(d.board_size - (d.start_y + d.rows - 1) + 1)
                    .arg(d.start_x + d.columns - 1)
                    .arg(d.board_size - d.start_y + 1)
                    .arg(body);
    // The unit follows the size of the board, not of the view: 19 lines at 0.45 cm span 8.1 cm,
    // and a 9-line board at 0.6 cm spans 4.8 cm. The caption gives the page some text that is not
    // part of the board.
    return QStringLiteral("\\documentclass{article}\n\\usepackage{psgo}\n\\pagestyle{empty}\n\\begin{document}\n"
                          "\\setgounit{%1cm}\n%2\n\\medskip\nDiagram 1\n\\end{document}\n")
        .arg(d.board_size == 19 ? 0.45 : 0.6)
        .arg(board);
}

// go.sty: rows a-t without j from the top, columns numbered from the left.
QString gosty_point(const ForeignDiagram &d, const GridPoint &p) {
    static const QString letters = QStringLiteral("abcdefghiklmnopqrst");
    // Letter and number change places against psgo: in a view starting at column 10 and row 1,
    // point (1, 3) is row c, column 10, so c10. The 2 taken off is one for the two 1-based values
    // added and one for the string's index from 0.
    return QStringLiteral("%1%2").arg(letters[d.start_y + p.y - 2]).arg(d.start_x + p.x - 1);
}

QString gosty_source(const Spec &s) {
    const ForeignDiagram &d = s.d;
    static const QString letters = QStringLiteral("abcdefghiklmnopqrst");
    // The rows and columns shown, both ends included: 8 rows from row 12 are the letters at 11 and
    // 18, so m-t. The same range opens the diagram and shows it at the end.
    const QString range = QStringLiteral("%1-%2:%3-%4 ")
                              .arg(letters[d.start_y - 1])
                              .arg(letters[d.start_y + d.rows - 2])
                              .arg(d.start_x)
                              .arg(d.start_x + d.columns - 1);
    QString body = QStringLiteral("\\input go.sty\n\\gofontsize{%1}\n\\inidiagram %2\n").arg(s.font).arg(range);
    for (const auto &[p, colour] : d.stones) {
        const QString label = d.labels.count(p) ? d.labels.at(p) : QString();
        // Here the number is written into the stone itself, so unlike the other writers this one
        // depends on neither the order of play nor a counter. Plain stones get a dot.
        const QString what = label == u"triangle" ? QStringLiteral("\\triangle")
                             : label == u"square" ? QStringLiteral("\\square")
                             : is_number(label)   ? label
                                                  : QStringLiteral(".");
        body += QStringLiteral("\\pos %1=\\%2{%3}\n").arg(gosty_point(d, p), colour == BLACK ? "black" : "white", what);
    }
    // On empty points the labels for go.sty are letters, which go in as they are.
    for (const auto &[p, label] : d.labels)
        if (!d.stones.count(p)) body += QStringLiteral("\\pos %1=\\symbol{%2}\n").arg(gosty_point(d, p), label);
    return body + QStringLiteral("\\showdiagram %1\n\\medskip\nDiagram 1\n\\bye\n").arg(range);
}

// SGF letters run from a without a gap, columns from the left and rows from the top: (10, 3) is
// jc. Arguments are board coordinates, not those of the view.
QString sgf_point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

QString sgf_source(const Spec &s) {
    const ForeignDiagram &d = s.d;
    // Takes points of the view. The moves in `before` are board points already and go to sgf_point
    // directly; through this they would be shifted a second time.
    const auto board = [&](const GridPoint &p) { return sgf_point(d.start_x + p.x - 1, d.start_y + p.y - 1); };
    QString root = QStringLiteral("(;GM[1]FF[4]SZ[%1]").arg(d.board_size);
    QStringList black, white;
    std::map<QString, QStringList> marks;
    // Numbered stones are left out of the set-up because they are played as moves further down,
    // and that is where their numbers come from.
    for (const auto &[p, colour] : d.stones)
        if (!(d.labels.count(p) && is_number(d.labels.at(p)))) (colour == BLACK ? black : white) << board(p);
    for (const auto &[p, label] : d.labels) {
        if (is_number(label)) continue;
        if (label == u"triangle") marks["TR"] << board(p);
        else if (label == u"square") marks["SQ"] << board(p);
        else if (label == u"circle") marks["CR"] << board(p);
        else if (label == u"cross") marks["MA"] << board(p);
        else marks["LB"] << board(p) + QStringLiteral(":") + label;
    }
    // Joins the points of one property as AB[aa][bb]. An empty list gives no text, so that no
    // property stands without a value.
    const auto list = [](const QString &id, const QStringList &points) {
        return points.isEmpty() ? QString() : id + QStringLiteral("[") + points.join(QStringLiteral("][")) + "]";
    };
    root += list("AB", black) + list("AW", white);
    for (const auto &[id, points] : marks) root += list(id, points);
    // Counts through both loops, odd moves black. As `before` has an even length, numbered[0] is
    // black and gets first_number: after 66 hidden moves it is move 67, as random_spec labelled
    // it.
    int n = 1;
    for (const GridPoint &p : s.before) root += QStringLiteral(";%1[%2]").arg(n++ % 2 ? "B" : "W", sgf_point(p.x, p.y));
    for (const GridPoint &p : s.numbered) root += QStringLiteral(";%1[%2]").arg(n++ % 2 ? "B" : "W", board(p));
    return root + ")\n";
}

bool run(const QString &program, const QStringList &arguments, const QString &dir, QString *why) {
    // With these directories given, Qt searches them instead of PATH, so a program installed
    // elsewhere counts as not installed.
    const QString path = QStandardPaths::findExecutable(program,
                                                        {QStringLiteral("/usr/bin"), QStringLiteral("/usr/games")});
    if (path.isEmpty()) {
        if (why) *why = QStringLiteral("%1 is not installed").arg(program);
        return false;
    }
    core::ProcessOptions options;
    options.working_directory = dir;
    options.own_process_group = true;
    const core::ProcessResult r = core::run_process(path, arguments, {}, 120, options);
    if (r.exit_code != 0) {
        // The end of the output is kept, because a TeX run stopped by an error reports it after a
        // long log.
        if (why) *why = QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(r.standard_output.right(400)));
        return false;
    }
    return true;
}

std::optional<QByteArray> typeset(Typesetter t, const Spec &s, QString *why) {
    // The directory and all it holds go when this function returns, so the PDF is read into memory
    // before that.
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    // The file closes as the lambda returns, so the text is on disk before the next program opens
    // it.
    const auto write = [&](const QString &name, const QString &text) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
    };
    // Without these TeX would stop at an error and wait for input from a terminal.
    const QStringList batch{QStringLiteral("-interaction=nonstopmode"), QStringLiteral("-halt-on-error")};
    bool ok = false;
    // Each chain ends at its first failure, so `why` names the program that failed. psgo draws
    // with PostScript, hence the way through dvips and ps2pdf, where go.sty can go straight to
    // PDF.
    if (t == Typesetter::Psgo) {
        ok = write("page.tex", psgo_source(s)) && run("latex", batch + QStringList{"page.tex"}, dir.path(), why) &&
             run("dvips", {"-q", "page.dvi", "-o", "page.ps"}, dir.path(), why) &&
             run("ps2pdf", {"page.ps", "page.pdf"}, dir.path(), why);
    } else if (t == Typesetter::GoSty) {
        ok = write("page.tex", gosty_source(s)) && run("pdftex", batch + QStringList{"page.tex"}, dir.path(), why);
    } else {
        // A record has at most 110 moves, 100 out of view and 10 numbered, well under the 500
        // given here.
        QStringList view{"-m", "500"};
        const ForeignDiagram &d = s.d;
        // The edges of a partial view are board rows and columns counted from the top left, with
        // no change of direction as for psgo.
        if (d.columns < d.board_size || d.rows < d.board_size)
            view << "-t" << QString::number(d.start_y) << "-b" << QString::number(d.start_y + d.rows - 1) << "-l"
                 << QString::number(d.start_x) << "-r" << QString::number(d.start_x + d.columns - 1);
        if (s.coordinates) view << "-coords";
        if (t == Typesetter::Sgf2dg)
            ok = write("page.sgf", sgf_source(s)) &&
                 run("sgf2dg", view + QStringList{"-o", "page.tex", "page.sgf"}, dir.path(), why) &&
                 run("tex", batch + QStringList{"page.tex"}, dir.path(), why) &&
                 run("dvipdf", {"page.dvi", "page.pdf"}, dir.path(), why);
        else
            ok = write("page.sgf", sgf_source(s)) &&
                 run("sgf2dg",
                     view + QStringList{"-converter", "Ps", "-Ps-stone_fontName " + s.stone_face,
                                        "-Ps-stone_fontSize " + QString::number(s.stone_points), "-o", "page.ps",
                                        "page.sgf"},
                     dir.path(), why) &&
                 run("ps2pdf", {"page.ps", "page.pdf"}, dir.path(), why);
    }
    if (!ok) return std::nullopt;
    QFile pdf(dir.filePath("page.pdf"));
    // A program can end without an error and still leave no PDF, such as TeX on a document without
    // a page.
    if (!pdf.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("%1 wrote no PDF").arg(typesetter_name(t));
        return std::nullopt;
    }
    return pdf.readAll();
}

// The first and last of `lines` lines at the `runs` found of them (the middles of runs of rows or
// columns that a board's ink crosses for most of its width), its ink reaching from `ink_from` to
// `ink_to`: the runs' own spacing, and the lines the runs missed at the ends where the ink reaches
// them.
std::optional<std::pair<double, double>> outer_lines(const std::vector<double> &runs, int lines, double ink_from,
                                                     double ink_to) {
    // A spacing needs two runs, and a board of fewer than two lines has none.
    if (runs.size() < 2 || lines < 2) return std::nullopt;
    // Rows of white stones hide inner lines as well: the spacing is the least gap between runs
    // (of those not much under the middle one, a run split in two by antialiasing left out).
    std::vector<double> gaps;
    for (size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i] - runs[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The middle gap itself passes the test below, so the search finds one. Runs at 20, 40, 41, 60
    // and 100 have the sorted gaps 1, 19, 20 and 40: the middle is 20, the 1 falls under 8, and
    // the gap is 19.
    const double middle = gaps[gaps.size() / 2];
    const double gap = *std::find_if(gaps.begin(), gaps.end(), [&](double g) { return g >= 0.4 * middle; });
    double first = runs.front(), last = runs.back();
    // The single gap only serves to count the lines; the step is then averaged over the whole
    // length, which evens out errors of a pixel. In that example 80 / 19 rounds to 4 spans, and
    // the step is 20.
    const int spans = std::max(1, int(std::lround((last - first) / gap)));
    const double step = (last - first) / spans;
    // A line the ink reaches (the line itself, or stones on it) but crosses for less than most
    // of the board's width: its white stones' insides are paper.
    for (int missing = lines - 1 - spans; missing > 0; --missing) {
        // With 7 lines and ink from 0 to 121 the example misses two lines: 21 remain after 100, so
        // the end goes to 120, then 20 remain before 20, so the start goes to 0.
        const double before = first - ink_from, after = ink_to - last;
        // Stones on the outer line stick out about half a step, which stays under this limit and
        // is not taken for another line.
        if (std::max(before, after) < 0.85 * step) break;
        if (before >= after) first -= step;
        else last += step;
    }
    return std::pair{first, last};
}

} // namespace

// psgo draws its lines as strokes; go.sty and sgf2dg set the board as glyphs of their fonts, a
// glyph a point, centred on it.
std::optional<QRectF> typeset_grid_box(Typesetter typesetter, const PdfPage &page, const ForeignDiagram &d,
                                       double *step_x, double *step_y) {
    const bool psgo = typesetter == Typesetter::Psgo;
    QRectF all;
    // Neither the glyphs' boxes (a Type 3 glyph's up and down) nor the strokes (psgo draws a part of
    // a board as the whole board clipped) tell where the lines are: the board is the largest piece
    // of ink of the page drawn at 4 pixels a point (the gaps between bitmap glyphs closed), its
    // lines the rows and columns that its ink crosses for most of its width or height, as many as
    // the diagram has (outer_lines).
    constexpr double scale = 4;
    cv::Mat grey, ink, labels, stats, centroids;
    cv::cvtColor(page.render_bgr(scale), grey, cv::COLOR_BGR2GRAY);
    // Ink becomes 255 and paper 0; greys above 200 count as paper.
    cv::threshold(grey, ink, 200, 255, cv::THRESH_BINARY_INV);
    cv::Mat joined;
    // The closing bridges gaps of up to 8 pixels, 2 points at this scale. It serves to find the
    // pieces; the lines are measured on the unclosed `ink`, where they keep their width.
    cv::morphologyEx(ink, joined, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    const int n = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    // sgf2dg's PostScript frames the page: that frame is no board.
    const auto frame = [&](int i) {
        return stats.at<int>(i, cv::CC_STAT_WIDTH) > 0.8 * joined.cols &&
               stats.at<int>(i, cv::CC_STAT_HEIGHT) > 0.8 * joined.rows;
    };
    // Label 0 is the background, so 0 can stand for no piece found, and the loops over pieces
    // start at 1.
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (!frame(i) && (!best || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)))
            best = i;
    if (!best) return std::nullopt;
    // A row of glyphs whose lines down to the next row print too light to join it (sgf2dg's top
    // row of a crowded board) is a piece of its own whose box meets the board's.
    cv::Rect r(stats.at<int>(best, cv::CC_STAT_LEFT), stats.at<int>(best, cv::CC_STAT_TOP),
               stats.at<int>(best, cv::CC_STAT_WIDTH), stats.at<int>(best, cv::CC_STAT_HEIGHT));
    std::vector<bool> joined_piece(size_t(n), false);
    joined_piece[size_t(best)] = true;
    // The box grows with each piece taken in, so a piece passed over before may meet it now, and
    // the search repeats until a pass adds none. Boxes that merely touch do not meet; a caption
    // clear of the board stays out.
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 1; i < n; ++i) {
            const cv::Rect p(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                             stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            if (joined_piece[size_t(i)] || frame(i) || (p & r).area() == 0) continue;
            joined_piece[size_t(i)] = true;
            r |= p;
            grew = true;
        }
    }
    // Only ink of the board's own pieces is copied, so other text cannot add to the counts of its
    // rows and columns.
    cv::Mat board(r.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (joined_piece[size_t(labels.at<int>(r.y + y, r.x + x))] && ink.at<uchar>(r.y + y, r.x + x))
                board.at<uchar>(y, x) = 255;
    const auto outer = [&](bool rows) -> std::optional<std::pair<double, double>> {
        const int count = rows ? r.height : r.width, across = rows ? r.width : r.height;
        // The middle of each run of such rows or columns.
        std::vector<double> runs;
        // One step past the end, where `line` is false, closes a run that reaches the last row or
        // column.
        for (int k = 0, start = -1; k <= count; ++k) {
            const bool line = k < count && cv::countNonZero(rows ? board.row(k) : board.col(k)) >= 0.6 * across;
            if (line && start < 0) start = k;
            // The last pixel of the run is k - 1: rows 40 to 42 end at k = 43 and give 41.
            if (!line && start >= 0) runs.push_back((start + k - 1) / 2.0), start = -1;
        }
        const auto ends = outer_lines(runs, rows ? d.rows : d.columns, 0, count - 1);
        if (!ends) return std::nullopt;
        // Back from the board's box to the page and from pixels to points: a line at 41 in a box
        // starting at 100 lies at 141 / 4 = 35.25 points.
        const int offset = rows ? r.y : r.x;
        return std::pair{(offset + ends->first) / scale, (offset + ends->second) / scale};
    };
    auto xs = outer(false), ys = outer(true);
    if (psgo) {
        // psgo's strokes place its lines exactly, those of the piece of ink shown.
        const QRectF shown(r.x / scale - 1, r.y / scale - 1, r.width / scale + 2, r.height / scale + 2);
        // A partial board's hidden lines are in the page's strokes too. The shown box, even with
        // stones half a cell over the edge and the point of margin, ends before the next hidden
        // line.
        std::vector<double> vx, hy;
        for (const PagePath &p : page.content().paths) {
            if (!p.stroked || p.has_curves || p.stroke_grey > 0.5) continue;
            for (const auto &sub : p.subpaths)
                for (size_t i = 1; i < sub.size(); ++i) {
                    // A cell is about 12.8 or 17 points, so the sides of marks stay under the 20
                    // asked for, while a line across even the smallest view is far longer.
                    const QPointF a = sub[i - 1], b = sub[i];
                    if (std::abs(a.y() - b.y()) < 0.05 && std::abs(a.x() - b.x()) > 20 && a.y() >= shown.top() &&
                        a.y() <= shown.bottom())
                        hy.push_back(a.y());
                    if (std::abs(a.x() - b.x()) < 0.05 && std::abs(a.y() - b.y()) > 20 && a.x() >= shown.left() &&
                        a.x() <= shown.right())
                        vx.push_back(a.x());
                }
        }
        // With fewer than two strokes in either direction the values measured from the pixels
        // stay.
        if (vx.size() >= 2 && hy.size() >= 2) {
            const auto [x0, x1] = std::minmax_element(vx.begin(), vx.end());
            const auto [y0, y1] = std::minmax_element(hy.begin(), hy.end());
            xs = std::pair{*x0, *x1};
            ys = std::pair{*y0, *y1};
        }
    }
    if (!xs || !ys) return std::nullopt;
    // The steps below are written only on success. They divide by the spans between lines, so a
    // view needs two lines each way; random_spec's smallest is 8 by 7.
    all = QRectF(QPointF(xs->first, ys->first), QPointF(xs->second, ys->second));
    *step_x = all.width() / (d.columns - 1);
    *step_y = all.height() / (d.rows - 1);
    return all;
}

namespace {

cv::Mat scanned(const cv::Mat &page, cv::RNG &rng, double &degrees) {
    // From 1 to 3 degrees either way, handed back so that boxes of the straight page can be turned
    // to match. OpenCV counts positive angles counter-clockwise.
    degrees = (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(1.0, 3.0);
    const double paper = rng.uniform(0.80, 0.92);
    cv::Mat grey;
    // Dims all three channels alike, so white paper becomes 204 to 235 and the picture stays BGR.
    page.convertTo(grey, -1, paper, 0);
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
    cv::Mat out;
    // The corners that the turn uncovers get the same paper tone, so no dark wedges appear there.
    cv::warpAffine(grey, out, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255 * paper));
    cv::GaussianBlur(out, out, cv::Size(0, 0), rng.uniform(0.5, 1.0));
    // Noise has both signs, so it is added in 16-bit signed values; the conversion back clamps to
    // 0 to 255.
    cv::Mat noise(out.size(), CV_16SC3), wide;
    cv::randn(noise, 0, rng.uniform(4.0, 9.0));
    out.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(50, 80)});
    // Decoding at once leaves the JPEG's artefacts in the pixels returned.
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

} // namespace

cv::Mat photographed_on_desk(const cv::Mat &page, cv::RNG &rng, cv::Matx33d &photo) {
    const double w = page.cols, h = page.rows;
    const double mx = rng.uniform(0.08, 0.16) * w, my = rng.uniform(0.06, 0.12) * h;
    // The margins leave room on all sides for the desk and for the turned corners.
    const cv::Size canvas(int(w + 2 * mx), int(h + 2 * my));
    const double degrees = (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(1.5, 4.0);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(w / 2), float(h / 2)), degrees, 0.96);
    const std::vector<cv::Point2f> corners{{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    std::vector<cv::Point2f> seen;
    for (const cv::Point2f &c : corners) {
        // Each corner is turned about the page's centre, shrunk to 0.96, moved by the margins, and
        // then shifted on its own by up to 1.5% of the page. These separate shifts make the sheet
        // a general quadrilateral, as in a slanted view.
        const double x = turn.at<double>(0, 0) * c.x + turn.at<double>(0, 1) * c.y + turn.at<double>(0, 2);
        const double y = turn.at<double>(1, 0) * c.x + turn.at<double>(1, 1) * c.y + turn.at<double>(1, 2);
        seen.emplace_back(float(x + mx + rng.uniform(-0.015, 0.015) * w),
                          float(y + my + rng.uniform(-0.015, 0.015) * h));
    }
    // Maps page pixels to photo pixels. The two lists must keep the same corner order. What
    // follows changes tones but moves no point, so the matrix holds for the finished picture.
    photo = cv::Matx33d(cv::getPerspectiveTransform(corners, seen));
    const double paper = rng.uniform(0.80, 0.92);
    cv::Mat sheet;
    // From here on values are floats with 1 as white, so that light and noise add up without
    // rounding; the conversion near the end scales by 255 and clamps.
    page.convertTo(sheet, CV_32FC3, paper / 255.0);
    // The desk: dark wood-brown, with a grain of its own.
    const cv::Scalar desk(rng.uniform(0.12, 0.22), rng.uniform(0.18, 0.28), rng.uniform(0.24, 0.36));
    cv::Mat out(canvas, CV_32FC3, desk), grain(canvas, CV_32FC3);
    cv::randn(grain, 0, 0.04);
    // A blur much wider across than down draws the noise out into horizontal streaks.
    cv::GaussianBlur(grain, grain, cv::Size(0, 0), 6, 1);
    out += grain;
    // The transparent border leaves pixels outside the sheet as they are, so the desk has to be
    // painted first.
    cv::warpPerspective(sheet, out, cv::Mat(photo), canvas, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    // Light falls off along a random direction. With angle 0 and fall 0.2 the factor is 1 at the
    // left edge, 0.9 in the middle and about 0.8 at the right.
    const double angle = rng.uniform(0.0, 2 * M_PI), fall = rng.uniform(0.1, 0.25);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const double t = (double(x) / out.cols - 0.5) * std::cos(angle) +
                             (double(y) / out.rows - 0.5) * std::sin(angle);
            out.at<cv::Vec3f>(y, x) *= float(1.0 - fall * std::clamp(t + 0.5, 0.0, 1.0));
        }
    cv::GaussianBlur(out, out, cv::Size(0, 0), rng.uniform(0.6, 1.1));
    // Added after the blur, which would otherwise smooth it away.
    cv::Mat noise(out.size(), CV_32FC3);
    cv::randn(noise, 0, rng.uniform(0.01, 0.03));
    out += noise;
    out.convertTo(out, CV_8UC3, 255.0);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(55, 81)});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

std::optional<ForeignPage> typeset_page(Typesetter typesetter, uint32_t seed, TypesetRoute route, QString *why) {
    cv::RNG rng(seed);
    Spec s = random_spec(rng, typesetter);
    const auto pdf = typeset(typesetter, s, why);
    if (!pdf) return std::nullopt;
    ForeignPage page;
    page.pdf = *pdf;
    const PdfDocument document = PdfDocument::open_bytes(page.pdf);
    const PdfPage first = document.page(0);
    page.size_pt = first.size();
    double sx = 0, sy = 0;
    const auto box = typeset_grid_box(typesetter, first, s.d, &sx, &sy);
    if (!box) {
        if (why) *why = QStringLiteral("no board found on the %1 page").arg(typesetter_name(typesetter));
        return std::nullopt;
    }
    // The measured spacing goes into the style before the diagram is copied into the page's
    // boards.
    s.d.style.step_x = sx;
    s.d.style.step_y = sy;
    // The box is in points of the flat page on every route; a scan's skew and a photograph's
    // matrix are returned beside it, not applied to it.
    page.boards.push_back({s.d, *box});
    if (route == TypesetRoute::Pdf) return page;
    // A generator of its own keeps the degradation independent of how many draws random_spec made.
    cv::RNG degrade(seed ^ 0xdeu);
    page.dpi = route == TypesetRoute::Image150 ? 150 : route == TypesetRoute::Photograph ? 200 : 300;
    // A point is 1/72 inch, so 150 dpi means about 2.08 pixels a point.
    page.image = first.render_bgr(page.dpi / 72.0);
    if (route == TypesetRoute::Scan) page.image = scanned(page.image, degrade, page.skew_degrees);
    if (route == TypesetRoute::Photograph) page.image = photographed_on_desk(page.image, degrade, page.photo);
    return page;
}

} // namespace eklo::recognition::test_pages
